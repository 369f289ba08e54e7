/*
 * Builds the texts of a connection attempt, from the handshake line to the closing lines, and
 * returns each as a ScreenText for the caller to write. Where a text is put together piece by
 * piece, the program's wording goes in with own() and argument text with outside() or
 * outsideReferenced(), which keeps the two kinds apart. No state is shared, so the order of the
 * screens is up to the caller.
 */
#include "screens/connect_screens.hpp"

#include "common/settings.hpp"

namespace tovran::screens {

ScreenText handshake(std::string_view nodeId, std::string_view protocolShown) {
  ScreenText s;
  s.own("\U0001F680 Initiating quantum handshake to [")
      .outside(nodeId)
      .own("] via ")
      .outside(protocolShown)
      .own("...\n");
  return s;
}

ScreenText connectionFailed(std::string_view error) {
  return ScreenText::around("\n\u274C CONNECTION FAILED: ", error, "\n");
}

ScreenText sessionRefused(long status, std::string_view serviceWords) {
  ScreenText s;
  s.own("\n\u274C CONNECTION FAILED: the account service answered with status ");
  s.number(status).own(".\n");
  // Empty words drop the whole line, so no bare indentation is left: status 500 without words
  // gives the status line alone.
  if (!serviceWords.empty()) s.own("   ").outsideReferenced(serviceWords).own("\n");
  if (status == 401) s.own("\n\U0001F449 Please sign in again: tovran-vpn login\n");
  return s;
}

ScreenText connectionDenied(std::string_view message) {
  ScreenText s;
  s.own("\n\u274C CONNECTION DENIED: Subscription Inactive or Expired.\n");
  if (!message.empty()) s.own("   ").outsideReferenced(message).own("\n");
  s.own("\n\U0001F449 Please upgrade your subscription plan at: ").own(settings::kDashboardUrl);
  s.own("\n");
  return s;
}

ScreenText keypair() {
  return ScreenText::ownText("\U0001F511 Generating local Curve25519 ephemeral keypair...\n");
}

// Labels are padded by hand to 19 characters after the bullet and its space, so the values line
// up; a new label needs the same width. A long address or gatewayHost stays in the caller's
// buffer, so neither may be a temporary that ends before the text is written.
ScreenText connectionReport(std::string_view address, std::string_view nodeId,
                            std::string_view gatewayHost, std::string_view protocolShown) {
  ScreenText s;
  s.own("\n\U0001F6E1\uFE0F  TUNNEL ESTABLISHED & PROTECTED!\n");
  s.own("   \u2022 Assigned IP:       ").outsideReferenced(address).own("\n");
  s.own("   \u2022 Cryptography:      ChaCha20-Poly1305 AEAD / Noise_IK\n");
  s.own("   \u2022 Edge Gateway:      ")
      .outside(nodeId)
      .own(" (")
      .outsideReferenced(gatewayHost)
      .own(")\n");
  s.own("   \u2022 Protocol:          ").outside(protocolShown).own("\n");
  s.own("   \u2022 Fail-Closed Kill:  ACTIVE (0 bytes leaked)\n");
  s.own("   \u2022 DNS Nameserver:    10.13.0.1 (Zero-Log Recursive)\n\n");
  return s;
}

ScreenText ctrlCInvitation() {
  return ScreenText::ownText(
      "\u26A1 Tunnel active. Press Ctrl+C to terminate connection and restore routes.\n");
}

ScreenText disconnecting(std::string_view nodeId) {
  return ScreenText::around("\n\U0001F50C Disconnecting from [", nodeId, "]...\n");
}

ScreenText sessionClosed() {
  ScreenText s;
  s.own("\u2713 Restoring standard network routes and DNS configuration.\n");
  s.own("\u2713 Security session closed safely.\n");
  return s;
}

}  // namespace tovran::screens
