// What connect prints.
#pragma once

#include "common.hpp"

namespace tovran::e2e {

inline const std::string kFallbackAddress = "10.8.0.42/32";
inline const std::string kOnionAddress = "185.220.101.5 (Tor Onion Exit)";

// The first line, on every path. U+1F680 (rocket).
inline std::string announcement(const std::string& node, const std::string& protocolShown) {
  return "\xF0\x9F\x9A\x80 Initiating quantum handshake to [" + node + "] via " + protocolShown +
         "...\n";
}

// U+1F511 (key).
inline const std::string kKeyLine =
    "\xF0\x9F\x94\x91 Generating local Curve25519 ephemeral keypair...\n";

// U+26A1 (high voltage) without a variation selector.
inline const std::string kTunnelActive =
    "\xE2\x9A\xA1 Tunnel active. Press Ctrl+C to terminate connection and restore routes.\n";

// The connection report, up to and including the "Tunnel active" line.
inline std::string tunnelReport(const std::string& address, const std::string& node,
                                const std::string& gateway, const std::string& protocolShown) {
  return "\n" + kShield + "  TUNNEL ESTABLISHED & PROTECTED!\n" + kBullet +
         "Assigned IP:       " + address + "\n" + kBullet +
         "Cryptography:      ChaCha20-Poly1305 AEAD / Noise_IK\n" + kBullet +
         "Edge Gateway:      " + node + " (" + gateway + ")\n" + kBullet +
         "Protocol:          " + protocolShown + "\n" + kBullet +
         "Fail-Closed Kill:  ACTIVE (0 bytes leaked)\n" + kBullet +
         "DNS Nameserver:    10.13.0.1 (Zero-Log Recursive)\n\n" + kTunnelActive;
}

// Everything connect prints on its way to the wait: the announcement, the
// key line and the report.
inline std::string connectUntilWait(const std::string& address, const std::string& node,
                                    const std::string& gateway, const std::string& protocolShown) {
  return announcement(node, protocolShown) + kKeyLine +
         tunnelReport(address, node, gateway, protocolShown);
}

// After the wait ends. U+1F50C (plug).
inline std::string closingLines(const std::string& node) {
  return "\n\xF0\x9F\x94\x8C Disconnecting from [" + node + "]...\n" + kCheck +
         " Restoring standard network routes and DNS configuration.\n" + kCheck +
         " Security session closed safely.\n";
}

// Status 403.
inline std::string denial(const std::optional<std::string>& message) {
  return "\n" + kCross + " CONNECTION DENIED: Subscription Inactive or Expired.\n" +
         (message ? "   " + *message + "\n" : "") + "\n" + kPointer +
         " Please upgrade your subscription plan at: " + kDashboardUrl + "\n";
}

// No response. `cause` is the call's error text: `Post "URL": ...` or
// `parse "URL": ...`.
inline std::string connectFailure(const std::string& cause) {
  return "\n" + kCross + " CONNECTION FAILED: " + cause + "\n";
}

// The start of connect's failure line for a call that got no response;
// libcurl's cause follows.
inline std::string connectNoResponse(const std::string& apiBase) {
  return "\n" + kCross + " CONNECTION FAILED: Post \"" + apiBase + "/vpn/session\": ";
}

// A status that is neither 403 nor 2xx, with the service's words when it
// gave any.
inline std::string connectStatusFailure(int status, const std::optional<std::string>& words) {
  return "\n" + kCross + " CONNECTION FAILED: the account service answered with status " +
         std::to_string(status) + ".\n" + (words ? "   " + *words + "\n" : "");
}

// Follows a 401 failure.
inline const std::string kSignInAgain =
    "\n" + kPointer + " Please sign in again: tovran-vpn login\n";

}  // namespace tovran::e2e
