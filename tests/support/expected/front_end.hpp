// What the front end prints: the banner, the help screen, the flag usage.
#pragma once

#include "common.hpp"

namespace tovran::e2e {

// What every command prints first. U+1F512 (lock), U+2014 (em dash).
inline const std::string kBanner =
    std::string(68, '=') + "\n" + kShield + "  Tovrane VPN v" + kVersion +
    " \xE2\x80\x94 High-Performance Quantum-Resistant Cyber Tunnel\n"
    "\xF0\x9F\x94\x92 Platform: " +
    kTargetOs + "/" + kTargetArch + " | Cryptography: ChaCha20-Poly1305 + Tor Onion\n" +
    std::string(68, '=') + "\n\n";

// Fixed text: unlike the banner it takes nothing from the build, so a changed setting leaves it as
// it is. Descriptions start at the 23rd character of their line; "  connect [node_id]" is 19
// characters and gets three spaces. The screen ends with a blank line.
inline const std::string kHelpScreen =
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
    "  tovran-vpn connect in-mum-01 --proto tor_stealth\n\n";

// The flag parser's listing on standard error, naming argument zero.
inline std::string usageListing(const std::string& argv0) {
  // `argv0` is put in unchanged, so pass the exact spelling the program was started with:
  // "./tovran-vpn" gives "Usage of ./tovran-vpn:". Flags have one hyphen here and two on the help
  // screen. Each description stands on its own line after four spaces and a real tab, which spaces
  // cannot replace in an exact comparison. The API default follows the build through
  // kDefaultApiBase, while "wireguard" is written out.
  return "Usage of " + argv0 +
         ":\n"
         "  -api string\n"
         "    \tTovrane VPN API Base URL (defaults to " +
         kDefaultApiBase +
         ")\n"
         "  -email string\n"
         "    \tUser email for non-interactive login\n"
         "  -pass string\n"
         "    \tUser password for non-interactive login\n"
         "  -proto string\n"
         "    \tTunnel protocol: wireguard or tor_stealth (default \"wireguard\")\n";
}

}  // namespace tovran::e2e
