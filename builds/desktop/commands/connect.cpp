#include "commands/connect.hpp"

#include <chrono>
#include <thread>

#include "account_service/account_service.hpp"
#include "common/printer.hpp"
#include "common/settings.hpp"
#include "platform/process/signals.hpp"
#include "common/text.hpp"
#include "screens/connect_screens.hpp"
#include "session/session.hpp"

namespace tovran {

namespace {

// Everything printed so far stands on the terminal before the pause.
void pause(Printer& out, int milliseconds) {
  out.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The stored token; empty when the session file cannot be used.
std::string storedAccessToken() {
  Result<LocalSession> session = loadSession();
  return session ? std::move(session->AccessToken) : std::string();
}

}  // namespace

void handleConnect(Printer& out, const std::string& apiBase, std::string nodeId,
                   const std::string& protocol) {
  const std::string token = storedAccessToken();
  if (nodeId.empty()) nodeId = settings::kDefaultNode;
  const std::string protocolShown = text::toUpper(protocol);

  out.print(screens::handshake(nodeId, protocolShown));
  out.flush();
  const auto answer = account_service::requestTunnelSession(apiBase, token, nodeId, protocol);

  // Only a 2xx answer grants a tunnel; every other path says why there is
  // none and ends without the report or the wait.
  if (!answer) {
    out.print(screens::connectionFailed(answer.error()));
    return;
  }
  if (answer->status == 403) {
    out.print(screens::connectionDenied(answer->denial.Message));  // whatever decoded
    return;
  }
  // What did not decode falls back.
  const account_service::SessionResponse& session = answer->session;
  if (answer->status < 200 || answer->status > 299) {
    out.print(screens::sessionRefused(answer->status,
                                      !session.Message.empty() ? session.Message : session.Error));
    return;
  }

  pause(out, 400);
  out.print(screens::keypair());
  pause(out, 300);

  std::string_view address = session.ClientVirtualIp.empty()
                                 ? settings::kFallbackAddress
                                 : std::string_view(session.ClientVirtualIp);
  if (protocol == "tor_stealth") address = settings::kOnionAddress;
  const std::string_view gateway = session.AssignedServer.empty()
                                       ? settings::kDefaultGatewayHost
                                       : std::string_view(session.AssignedServer);
  out.print(screens::connectionReport(address, nodeId, gateway, protocolShown));

  // The wait starts as the line inviting Ctrl+C goes out: a signal sent as
  // soon as the line is seen must find the queue in place.
  holdInterrupts();
  out.print(screens::ctrlCInvitation());
  out.flush();
  waitForInterrupt();

  out.print(screens::disconnecting(nodeId));
  pause(out, 200);
  out.print(screens::sessionClosed());
}

}  // namespace tovran
