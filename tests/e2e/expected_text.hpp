// Texts that many end-to-end tests expect in the program's output. The
// built-in URLs are the defaults of cmake/Settings.cmake. Non-ASCII
// characters are spelled as UTF-8 bytes, so the checks cover the encoding.
#pragma once

#include <string>

namespace tovran::e2e {

inline const std::string kDashboardUrl = "https://tovrane.net/dashboard.html";
inline const std::string kDefaultApiBase = "https://tovrane.net/api";

// What every command prints first. U+1F6E1 U+FE0F (shield), U+2014 (em
// dash), U+1F512 (lock).
inline const std::string kBanner =
    std::string(68, '=') + "\n" +
    "\xF0\x9F\x9B\xA1\xEF\xB8\x8F  Tovrane VPN v2.7.0 \xE2\x80\x94 "
    "High-Performance Quantum-Resistant Cyber Tunnel\n"
    "\xF0\x9F\x94\x92 Platform: linux/amd64 | Cryptography: ChaCha20-Poly1305 + Tor Onion\n" +
    std::string(68, '=') + "\n\n";

// The lines of a successful login after the "Authenticating" line. U+2705
// (check mark button), U+2022 (bullet).
inline std::string loginSuccessLines(const std::string& name, const std::string& email,
                                     const std::string& tier, const std::string& sessionPath) {
  return "\xE2\x9C\x85 LOGIN SUCCESSFUL!\n"
         "   \xE2\x80\xA2 Subscriber: " +
         name + " (" + email + ")\n" + "   \xE2\x80\xA2 Plan Tier:  " + tier + "\n" +
         "   \xE2\x80\xA2 Session Saved to: " + sessionPath + "\n\n" +
         "To view active servers: tovran-vpn servers\n"
         "To connect:             tovran-vpn connect in-mum-01\n";
}

}  // namespace tovran::e2e
