/*
 * Writes two fixed texts straight to the console: a banner filled in from the settings constants,
 * framed by two rules, and a help text kept as a list of lines.
 */
#include "main/screens.hpp"

#include <string>

#include "common/console.hpp"
#include "common/settings.hpp"

namespace tovran {

namespace {

// The parentheses matter: with braces this would be a string of two characters, code 68 and "=",
// instead of 68 equals signs.
const std::string kRule(68, '=');

}  // namespace

void printBanner() {
  console::print(kRule + "\n");
  // U+FE0F after the shield asks for its emoji form instead of the plain text symbol.
  console::print("\U0001F6E1\uFE0F  " + std::string(settings::kProductName) + " v" +
                 std::string(settings::kVersion) +
                 " \u2014 High-Performance Quantum-Resistant Cyber Tunnel\n");
  console::print("\U0001F512 Platform: " + std::string(settings::kTargetOs) + "/" +
                 std::string(settings::kTargetArch) +
                 " | Cryptography: ChaCha20-Poly1305 + Tor Onion\n");
  console::print(kRule + "\n\n");
}

// The lines are written by hand and not built from the flag or command tables, so a change there
// must be repeated here. Each string carries its own line feeds, and a double one leaves the blank
// line between sections.
void printHelp() {
  static constexpr const char* kLines[] = {
      "Usage: tovran-vpn [COMMAND] [OPTIONS]\n\n",
      "Commands for macOS, Windows & Linux:\n",
      "  login               Sign in to your Tovrane cybersecurity account\n",
      "  status              Check authentication, plan validity & tunnel state\n",
      "  servers             Query global edge gateways & real-time latency\n",
      "  connect [node_id]   Establish verified high-speed encrypted tunnel\n",
      "  gui                 Launch visual browser dashboard (plans & settings)\n",
      "  logout              Clear cached security tokens on this machine\n\n",
      "Flags:\n",
      "  --proto <mode>      Tunnel protocol: 'wireguard' (default) or 'tor_stealth'\n",
      "  --api <url>         Custom API endpoint URL\n",
      "  --email <email>     Non-interactive account email\n",
      "  --pass <password>   Non-interactive password\n\n",
      "Examples:\n",
      "  tovran-vpn login\n",
      "  tovran-vpn servers\n",
      "  tovran-vpn connect in-mum-01 --proto tor_stealth\n\n",
  };
  for (const char* line : kLines) console::print(line);
}

}  // namespace tovran
