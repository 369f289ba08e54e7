#include "commands/status.hpp"

#include <utility>

#include "account_service/account_service.hpp"
#include "common/printer.hpp"
#include "screens/status_screens.hpp"
#include "session/session.hpp"

namespace tovran {

void handleStatus(Printer& out, const std::string& apiBase) {
  const Result<LocalSession> session = loadSession();
  if (!session || session->AccessToken.empty()) {
    out.print(screens::noSession());
    out.print(screens::networkStatus());
    return;
  }

  using account_service::Operation;
  out.print(screens::profileQuery(account_service::operationUrl(apiBase, Operation::Profile)));
  out.flush();
  auto answer = account_service::fetchProfile(apiBase, session->AccessToken);
  if (!answer) {
    out.print(screens::profileUnreachable(answer.error()));
    return;
  }

  // The status is not examined: the body alone decides.
  account_service::UserProfile& user = answer->profile.User;
  if (!answer->decoded || user.Email.empty()) {
    out.print(screens::tokenMayBeExpired());
    return;
  }
  const bool active = user.EffectiveStatus == "active";
  out.print(screens::statusReport(std::move(user)));
  if (!active) out.print(screens::renewalNotice());
  out.print(screens::networkStatus());
}

}  // namespace tovran
