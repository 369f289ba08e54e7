// The two fixed screens: the banner shown before every command and the
// help screen.
#pragma once

#include "common/screen_text.hpp"

namespace tovran::screens {

ScreenText banner();
ScreenText help();

}  // namespace tovran::screens
