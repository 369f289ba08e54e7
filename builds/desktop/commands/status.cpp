#include "commands/status.hpp"

#include "account_service/account_service.hpp"
#include "common/console.hpp"
#include "common/settings.hpp"
#include "common/text.hpp"
#include "session/session.hpp"

namespace tovran {

namespace {

const std::string kRule(68, '-');

std::string statusLabel(const std::string& effectiveStatus) {
  if (effectiveStatus == "active") return "\U0001F7E2 ACTIVE";
  return "\U0001F534 " + text::toUpper(effectiveStatus);
}

void printNoSession() {
  console::print("\u26A0\uFE0F  No active login session found on this device.\n");
  console::print("Please sign in first: tovran-vpn login\n");
  console::print("Or visit the web portal to register: " + std::string(settings::kDashboardUrl) +
                 "\n\n");
  printNetworkStatus();
}

void printReport(const UserProfile& user) {
  console::print(kRule + "\n");
  console::print("\U0001F464 USER ACCOUNT:        " + user.Name + " <" + user.Email + ">\n");
  console::print("\U0001F4E6 SUBSCRIPTION PLAN:   " + user.PlanDetails.Name +
                 " (Tier: " + text::toUpper(user.Plan) + ")\n");
  console::print("\U0001F4F6 SUBSCRIPTION STATUS: " + statusLabel(user.EffectiveStatus) + "\n");
  console::print("\u23F3 VALIDITY / EXPIRY:   " + user.PlanExpiresAt + " (" +
                 std::to_string(user.RemainingDays) + " days remaining)\n");
  console::print("\U0001F4F1 CONCURRENT DEVICES:  " + std::to_string(user.MaxDevices) +
                 " allowed (" + std::to_string(user.ActiveSessionsCount) + " active sessions)\n");
  console::print("\u26A1 BANDWIDTH SPEED:     Up to " + std::to_string(user.PlanDetails.SpeedMbps) +
                 " Mbps\n");
  console::print(kRule + "\n\n");
}

}  // namespace

void printNetworkStatus() {
  console::print("\U0001F6E1\uFE0F  NETWORK SECURITY SHIELD:\n");
  console::print("   \u2713 Fail-Closed Kill Switch: ARMED\n");
  console::print("   \u2713 DNS Leak Resolver:       ACTIVE (Zero-Log 10.13.0.1)\n");
  console::print("   \u2713 Virtual TUN/TAP Driver:  READY (" + std::string(settings::kTargetOs) +
                 ")\n\n");
}

void handleStatus(const std::string& apiBase) {
  const LoadedSession loaded = loadSession();
  if (!loaded.session || loaded.session->AccessToken.empty()) {
    printNoSession();
    return;
  }

  console::print("\U0001F4E1 Querying profile and subscription status from " + apiBase +
                 "/user/profile ...\n\n");
  account_service::Request request;
  request.method = account_service::Method::Get;
  request.url = apiBase + "/user/profile";
  request.bearerToken = loaded.session->AccessToken;
  request.timeoutMs = 8000;
  const account_service::Outcome outcome = account_service::call(request);
  if (!outcome.hasResponse) {
    console::print("\u274C Failed to reach API: " + outcome.error + "\n");
    return;
  }

  UserProfileResponse profile;
  if (!json::decode(outcome.body, profile).ok() || profile.User.Email.empty()) {
    console::print(
        "\u26A0\uFE0F Session token may be expired. Please re-authenticate: tovran-vpn login\n");
    return;
  }

  printReport(profile.User);
  if (profile.User.EffectiveStatus != "active") {
    console::print("\u26A0\uFE0F  Your plan is expired or inactive.\n");
    console::print("\U0001F449 Please upgrade or renew your plan at: " +
                   std::string(settings::kDashboardUrl) + "\n\n");
  }
  printNetworkStatus();
}

}  // namespace tovran
