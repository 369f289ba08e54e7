#include "commands/dashboard.hpp"

#include "platform/process/opener.hpp"
#include "common/printer.hpp"
#include "common/settings.hpp"
#include "screens/dashboard_screens.hpp"

namespace tovran {

void launchGui(Printer& out) {
  out.print(screens::launchingDashboard());
  out.flush();  // on the terminal before the opener starts
  if (!startDesktopOpener(settings::kDashboardUrl)) out.print(screens::openByHand());
}

}  // namespace tovran
