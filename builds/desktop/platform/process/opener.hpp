// Starting the desktop opener (xdg-open), which shows a URL in the user's
// browser.
#pragma once

#include <string_view>

namespace tovran {

// Starts the desktop opener with `url` as its one argument, found along
// PATH (see findInPath: nothing found through a relative entry is
// started), with its standard streams on the null device, and does not
// wait for it. True when it started.
bool startDesktopOpener(std::string_view url);

}  // namespace tovran
