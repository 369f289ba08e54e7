// The dashboard launcher: hands the dashboard URL to the desktop opener.
#pragma once

namespace tovran {

void launchGui();

}  // namespace tovran
