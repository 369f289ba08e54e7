// What the dashboard launcher prints.
#pragma once

#include "common/screen_text.hpp"

namespace tovran::screens {

ScreenText launchingDashboard();
// When the desktop opener could not be started.
ScreenText openByHand();

}  // namespace tovran::screens
