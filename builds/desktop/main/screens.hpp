// The two fixed screens: the banner shown before every command and the
// help screen.
#pragma once

namespace tovran {

void printBanner();
void printHelp();

}  // namespace tovran
