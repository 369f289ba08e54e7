// The front end's screens: the banner shown before every command, the help
// screen, and the warning about flags after the command word.
#pragma once

#include <string_view>
#include <vector>

#include "common/screen_text.hpp"

namespace tovran::screens {

ScreenText banner();
ScreenText help();

// The one line on standard error that names flags written after the
// command word, which are ignored there.
ScreenText misplacedFlagsWarning(const std::vector<std::string_view>& words);

}  // namespace tovran::screens
