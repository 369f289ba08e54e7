// What gui prints.
#pragma once

#include "common.hpp"

namespace tovran::e2e {

// Built at start-up from kGlobe and kDashboardUrl, so common.hpp has to stay included above: it
// gets them initialised first.
inline const std::string kLaunching =
    kGlobe + " Launching Tovrane VPN Visual Dashboard: " + kDashboardUrl + " ...\n";
inline const std::string kOpenInBrowser =
    "Please open in your preferred browser: " + kDashboardUrl + "\n";

}  // namespace tovran::e2e
