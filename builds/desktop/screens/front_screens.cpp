/*
 * Builds the banner, the help screen and the warning about misplaced flags, each as a finished
 * ScreenText for the caller to print. The banner takes product name, version and platform from
 * settings, while the help is one literal, so a changed command or flag has to be edited there by
 * hand.
 */
#include "screens/front_screens.hpp"

#include <string>

#include "common/settings.hpp"

namespace tovran::screens {

ScreenText banner() {
  const std::string rule(68, '=');
  ScreenText s;
  s.own(rule).own("\n");
  s.own("\U0001F6E1\uFE0F  ").own(settings::kProductName).own(" v").own(settings::kVersion);
  s.own(" \u2014 High-Performance Quantum-Resistant Cyber Tunnel\n");
  s.own("\U0001F512 Platform: ").own(settings::kTargetOs).own("/").own(settings::kTargetArch);
  s.own(" | Cryptography: ChaCha20-Poly1305 + Tor Onion\n");
  s.own(rule).own("\n\n");
  return s;
}

ScreenText help() {
  // The descriptions start after 22 characters, so a new entry has to be padded to match.
  return ScreenText::ownText(
      "Usage: tovran-vpn [COMMAND] [OPTIONS]\n\n"
      "Commands for macOS, Windows & Linux:\n"
      "  login               Sign in to your Tovrane cybersecurity account\n"
      "  status              Check authentication, plan validity & tunnel state\n"
      "  servers             Query global edge gateways & real-time latency\n"
      "  connect [node_id]   Establish verified high-speed encrypted tunnel\n"
      "  gui                 Launch visual browser dashboard (plans & settings)\n"
      "  logout              Clear cached security tokens on this machine\n\n"
      "Flags:\n"
      "  --proto <mode>      Tunnel protocol: 'wireguard' (default) or 'tor_stealth'\n"
      "  --api <url>         Custom API endpoint URL\n"
      "  --email <email>     Non-interactive account email\n"
      "  --pass <password>   Non-interactive password\n\n"
      "Examples:\n"
      "  tovran-vpn login\n"
      "  tovran-vpn servers\n"
      "  tovran-vpn connect in-mum-01 --proto tor_stealth\n\n");
}

ScreenText misplacedFlagsWarning(const std::vector<std::string_view>& words) {
  ScreenText s;
  s.own("tovran-vpn: flags go before the command word; ignored:");
  // Each word brings its own leading space: "--proto" and "tor_stealth" give "ignored: --proto
  // tor_stealth".
  for (const std::string_view word : words) s.own(" ").outside(word);
  s.own("\n");
  return s;
}

}  // namespace tovran::screens
