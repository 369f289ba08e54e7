// What status prints.
#pragma once

#include "common.hpp"

namespace tovran::e2e {

inline std::string statusQuery(const std::string& apiBase) {
  return kSatellite + " Querying profile and subscription status from " + apiBase +
         "/user/profile ...\n\n";
}

// A status call that got no response: this, the call's error text (`Get
// "URL": cause` or `parse "URL": cause`) and a line feed.
inline const std::string kFailedToReach = kCross + " Failed to reach API: ";
// The same up to libcurl's cause.
inline std::string statusNoResponse(const std::string& apiBase) {
  return kFailedToReach + "Get \"" + apiBase + "/user/profile\": ";
}

inline const std::string kNetworkBlock =
    kShield + "  NETWORK SECURITY SHIELD:\n   " + kCheck + " Fail-Closed Kill Switch: ARMED\n   " +
    kCheck + " DNS Leak Resolver:       ACTIVE (Zero-Log 10.13.0.1)\n   " + kCheck +
    " Virtual TUN/TAP Driver:  READY (" + kTargetOs + ")\n\n";

inline const std::string kNoSession = kWarningSign +
                                      "  No active login session found on this device.\n"
                                      "Please sign in first: tovran-vpn login\n"
                                      "Or visit the web portal to register: " +
                                      kDashboardUrl + "\n\n" + kNetworkBlock;

inline const std::string kExpiredToken =
    kWarningSign + " Session token may be expired. Please re-authenticate: tovran-vpn login\n";

inline const std::string kRenewal =
    kWarningSign + "  Your plan is expired or inactive.\n" + kPointer +
    " Please upgrade or renew your plan at: " + kDashboardUrl + "\n\n";

inline const std::string kActiveLabel = "\xF0\x9F\x9F\xA2 ACTIVE";  // U+1F7E2
inline const std::string kInactiveMark = "\xF0\x9F\x94\xB4 ";       // U+1F534, then the status

// The account report, field by field, as printed (numbers as decimal text).
struct ProfileShown {
  std::string name, email, planName, tier;
  std::string label;  // kActiveLabel, or kInactiveMark and the upper-cased status
  std::string expires, days, devices, sessions, speed;
};

// The framed report (68 hyphens above and below, values from the 24th code
// point on), the renewal notice when `renewal`, then the network block.
// U+1F464 U+1F4E6 U+1F4F6 U+23F3 U+1F4F1 U+26A1.
inline std::string statusReport(const ProfileShown& p, bool renewal) {
  const std::string rule(68, '-');
  return rule + "\n" + "\xF0\x9F\x91\xA4 USER ACCOUNT:        " + p.name + " <" + p.email + ">\n" +
         "\xF0\x9F\x93\xA6 SUBSCRIPTION PLAN:   " + p.planName + " (Tier: " + p.tier + ")\n" +
         "\xF0\x9F\x93\xB6 SUBSCRIPTION STATUS: " + p.label + "\n" +
         "\xE2\x8F\xB3 VALIDITY / EXPIRY:   " + p.expires + " (" + p.days + " days remaining)\n" +
         "\xF0\x9F\x93\xB1 CONCURRENT DEVICES:  " + p.devices + " allowed (" + p.sessions +
         " active sessions)\n" + "\xE2\x9A\xA1 BANDWIDTH SPEED:     Up to " + p.speed + " Mbps\n" +
         rule + "\n\n" + (renewal ? kRenewal : "") + kNetworkBlock;
}

}  // namespace tovran::e2e
