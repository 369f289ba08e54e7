/*
 * Builds the dashboard launcher's two lines, both taking the address from settings::kDashboardUrl,
 * so the one announced and the one to open by hand agree.
 */
#include "screens/dashboard_screens.hpp"

#include "common/settings.hpp"

namespace tovran::screens {

ScreenText launchingDashboard() {
  return ScreenText()
      .own("\U0001F310 Launching Tovrane VPN Visual Dashboard: ")
      .own(settings::kDashboardUrl)
      .own(" ...\n");
}

ScreenText openByHand() {
  return ScreenText()
      .own("Please open in your preferred browser: ")
      .own(settings::kDashboardUrl)
      .own("\n");
}

}  // namespace tovran::screens
