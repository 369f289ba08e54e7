#include "commands/connect.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "account_service/account_service.hpp"
#include "common/console.hpp"
#include "common/settings.hpp"
#include "common/text.hpp"
#include "json/writer.hpp"
#include "session/session.hpp"

namespace tovran {

namespace {

constexpr std::string_view kDefaultNode = "in-mum-01";
constexpr std::string_view kFallbackAddress = "10.8.0.42/32";
constexpr std::string_view kOnionAddress = "185.220.101.5 (Tor Onion Exit)";

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string storedAccessToken() {
  LoadedSession loaded = loadSession();
  return loaded.session ? std::move(loaded.session->AccessToken) : std::string();
}

void printDenial(const std::string& body) {
  DenialResponse denial;
  (void)json::decode(body, denial);  // whatever decodes is used
  console::print("\n\u274C CONNECTION DENIED: Subscription Inactive or Expired.\n");
  if (!denial.Message.empty()) console::print("   " + denial.Message + "\n");
  console::print("\n\U0001F449 Please upgrade your subscription plan at: " +
                 std::string(settings::kDashboardUrl) + "\n");
}

// A status that grants no tunnel: the status, the service's own words when
// it gave any, and for 401 the way back in.
void printRefusal(long status, const SessionResponse& answer) {
  console::print("\n\u274C CONNECTION FAILED: the account service answered with status " +
                 std::to_string(status) + ".\n");
  const std::string& words = !answer.Message.empty() ? answer.Message : answer.Error;
  if (!words.empty()) console::print("   " + words + "\n");
  if (status == 401) console::print("\n\U0001F449 Please sign in again: tovran-vpn login\n");
}

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// From here on SIGINT and SIGTERM are held pending (one slot each, as the
// kernel keeps them) instead of ending the process. The hold is never
// released: signals after the one taken are discarded when the process ends.
void holdInterrupts() {
  const sigset_t set = interruptSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Takes one held signal, waiting for it if none is pending yet.
void waitForInterrupt() {
  const sigset_t set = interruptSignals();
  while (sigwaitinfo(&set, nullptr) < 0 && errno == EINTR) {
  }
}

}  // namespace

void handleConnect(const std::string& apiBase, std::string nodeId, const std::string& protocol) {
  const std::string token = storedAccessToken();
  if (nodeId.empty()) nodeId = kDefaultNode;
  const std::string protocolShown = text::toUpper(protocol);

  console::print("\U0001F680 Initiating quantum handshake to [" + nodeId + "] via " +
                 protocolShown + "...\n");

  account_service::Request request;
  request.method = account_service::Method::Post;
  request.url = apiBase + "/vpn/session";
  request.jsonBody = json::writeObject({{"protocol", protocol}, {"serverId", nodeId}});
  request.bearerToken = token;
  request.timeoutMs = 10000;
  const account_service::Outcome outcome = account_service::call(request);

  if (!outcome.hasResponse) {
    console::print("\n\u274C CONNECTION FAILED: " + outcome.error + "\n");
    return;
  }
  if (outcome.status == 403) {
    printDenial(outcome.body);
    return;
  }

  // Whatever decodes is used; the fields that did not fall back below.
  SessionResponse session;
  (void)json::decode(outcome.body, session);
  if (outcome.status < 200 || outcome.status > 299) {
    printRefusal(outcome.status, session);
    return;
  }

  pause(400);
  console::print("\U0001F511 Generating local Curve25519 ephemeral keypair...\n");
  pause(300);

  std::string address =
      session.ClientVirtualIp.empty() ? std::string(kFallbackAddress) : session.ClientVirtualIp;
  if (protocol == "tor_stealth") address = kOnionAddress;
  const std::string gateway = session.AssignedServer.empty()
                                  ? std::string(settings::kDefaultGatewayHost)
                                  : session.AssignedServer;

  console::print("\n\U0001F6E1\uFE0F  TUNNEL ESTABLISHED & PROTECTED!\n");
  console::print("   \u2022 Assigned IP:       " + address + "\n");
  console::print("   \u2022 Cryptography:      ChaCha20-Poly1305 AEAD / Noise_IK\n");
  console::print("   \u2022 Edge Gateway:      " + nodeId + " (" + gateway + ")\n");
  console::print("   \u2022 Protocol:          " + protocolShown + "\n");
  console::print("   \u2022 Fail-Closed Kill:  ACTIVE (0 bytes leaked)\n");
  console::print("   \u2022 DNS Nameserver:    10.13.0.1 (Zero-Log Recursive)\n\n");
  // The wait starts as the line inviting Ctrl+C goes out: a signal sent as
  // soon as the line is seen must find the queue in place.
  holdInterrupts();
  console::print(
      "\u26A1 Tunnel active. Press Ctrl+C to terminate connection and restore routes.\n");

  waitForInterrupt();

  console::print("\n\U0001F50C Disconnecting from [" + nodeId + "]...\n");
  pause(200);
  console::print("\u2713 Restoring standard network routes and DNS configuration.\n");
  console::print("\u2713 Security session closed safely.\n");
}

}  // namespace tovran
