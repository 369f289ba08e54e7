#include "screens/dashboard_screens.hpp"

#include "common/settings.hpp"

namespace tovran::screens {

ScreenText launchingDashboard() {
  ScreenText s;
  s.own("\U0001F310 Launching Tovrane VPN Visual Dashboard: ")
      .own(settings::kDashboardUrl)
      .own(" ...\n");
  return s;
}

ScreenText openByHand() {
  ScreenText s;
  s.own("Please open in your preferred browser: ").own(settings::kDashboardUrl).own("\n");
  return s;
}

}  // namespace tovran::screens
