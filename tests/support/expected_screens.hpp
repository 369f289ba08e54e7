// What the program prints, written once for every test that expects it.
//
// The built-in settings (version, default API base, dashboard URL, gateway
// hosts, target OS and architecture) come from the build: CMake passes the
// values of cmake/Settings.cmake as compile definitions, so a packager's
// -DTOVRAN_SERVICE_HOST=... or an arm64 build changes the expectations with
// the program. Non-ASCII characters are spelled as UTF-8 bytes, so the
// checks cover the encoding; each is named by its code point beside it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#if !defined(TOVRAN_TEST_VERSION) || !defined(TOVRAN_TEST_API_BASE) ||                    \
    !defined(TOVRAN_TEST_DASHBOARD_URL) || !defined(TOVRAN_TEST_TARGET_OS) ||             \
    !defined(TOVRAN_TEST_TARGET_ARCH) || !defined(TOVRAN_TEST_GATEWAY_IN_MUM_01) ||       \
    !defined(TOVRAN_TEST_GATEWAY_SG_SIN_01) || !defined(TOVRAN_TEST_GATEWAY_DE_FRA_01) || \
    !defined(TOVRAN_TEST_GATEWAY_US_NYC_01) || !defined(TOVRAN_TEST_GATEWAY_JP_TYO_01) || \
    !defined(TOVRAN_TEST_GATEWAY_CH_ZRH_01)
#error "link the tovran_test_settings target: it passes the built-in settings"
#endif

namespace tovran::e2e {

// ---------------------------------------------------------------- built-in settings

inline const std::string kVersion = TOVRAN_TEST_VERSION;
inline const std::string kDefaultApiBase = TOVRAN_TEST_API_BASE;
inline const std::string kDashboardUrl = TOVRAN_TEST_DASHBOARD_URL;
inline const std::string kTargetOs = TOVRAN_TEST_TARGET_OS;
inline const std::string kTargetArch = TOVRAN_TEST_TARGET_ARCH;

// The built-in server table's nodes with their gateway hosts, in table order.
struct BuiltInNode {
  std::string id;
  std::string location;  // flag, country, em dash (U+2014), place
  std::string gateway;
  int pingMs;
};
inline const std::array<BuiltInNode, 6> kBuiltInNodes = {{
    {"in-mum-01", "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB3 India \xE2\x80\x94 Mumbai Edge",
     TOVRAN_TEST_GATEWAY_IN_MUM_01, 12},
    {"sg-sin-01", "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAC Singapore \xE2\x80\x94 Jurong",
     TOVRAN_TEST_GATEWAY_SG_SIN_01, 24},
    {"de-fra-01", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Germany \xE2\x80\x94 Frankfurt",
     TOVRAN_TEST_GATEWAY_DE_FRA_01, 78},
    {"us-nyc-01", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 USA \xE2\x80\x94 New York Metro",
     TOVRAN_TEST_GATEWAY_US_NYC_01, 110},
    {"jp-tyo-01", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Japan \xE2\x80\x94 Tokyo Shinjuku",
     TOVRAN_TEST_GATEWAY_JP_TYO_01, 82},
    {"ch-zrh-01", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD Switzerland \xE2\x80\x94 Zurich Onion",
     TOVRAN_TEST_GATEWAY_CH_ZRH_01, 85},
}};

// What connect shows when the service names no gateway: in-mum-01's.
inline const std::string kDefaultGateway = TOVRAN_TEST_GATEWAY_IN_MUM_01;

// ---------------------------------------------------------------- marks

inline const std::string kWarningSign = "\xE2\x9A\xA0\xEF\xB8\x8F";  // U+26A0 U+FE0F
inline const std::string kCross = "\xE2\x9D\x8C";                    // U+274C
inline const std::string kCheck = "\xE2\x9C\x93";                    // U+2713
inline const std::string kPointer = "\xF0\x9F\x91\x89";              // U+1F449
inline const std::string kShield = "\xF0\x9F\x9B\xA1\xEF\xB8\x8F";   // U+1F6E1 U+FE0F
inline const std::string kGlobe = "\xF0\x9F\x8C\x90";                // U+1F310
inline const std::string kSatellite = "\xF0\x9F\x93\xA1";            // U+1F4E1
inline const std::string kReplacement = "\xEF\xBF\xBD";              // U+FFFD
inline const std::string kBullet = "   \xE2\x80\xA2 ";  // three spaces, U+2022, a space

// `s` padded with spaces to `width` code points (never cut).
inline std::string pad(std::string s, std::size_t width) {
  std::size_t n = 0;
  for (const unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  if (n < width) s.append(width - n, ' ');
  return s;
}

// ---------------------------------------------------------------- front end

// What every command prints first. U+1F512 (lock), U+2014 (em dash).
inline const std::string kBanner =
    std::string(68, '=') + "\n" + kShield + "  Tovrane VPN v" + kVersion +
    " \xE2\x80\x94 High-Performance Quantum-Resistant Cyber Tunnel\n"
    "\xF0\x9F\x94\x92 Platform: " +
    kTargetOs + "/" + kTargetArch + " | Cryptography: ChaCha20-Poly1305 + Tor Onion\n" +
    std::string(68, '=') + "\n\n";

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

// ---------------------------------------------------------------- login and logout

inline const std::string kEmailPrompt = "Enter Tovrane Account Email: ";
inline const std::string kPasswordPrompt = "Enter Account Password: ";
inline const std::string kEmptyCredentials =
    kCross + " Error: Email and password cannot be empty.\n";
inline const std::string kAuthFailed = kCross + " Authentication Failed: ";
inline const std::string kSessionNotWritten =
    kWarningSign + " Warning: could not write local session file: ";
inline const std::string kLoggedOut =
    kCheck + " Security session cleared successfully. Device logged out.\n";
// Logout could not remove what stands at the session path: this, the
// error ("remove PATH: cause") and a line feed.
inline const std::string kNotCleared = kCross + " Could not clear the session: ";
// A 200 answer that decodes but holds no access token.
inline const std::string kNoAccessToken =
    kCross + " Authentication Failed: the service's answer holds no access token.\n";
// A prompt's answer past 65536 bytes before its line feed.
inline const std::string kInputTooLong =
    kCross + " Error: input line too long (more than 65536 bytes).\n";

inline std::string authenticating(const std::string& apiBase) {
  return "\nAuthenticating credentials against " + apiBase + "/auth/login ...\n";
}

// A login that got no response: this, the call's error text (`Post "URL":
// cause`) and a line feed.
inline const std::string kConnectionFailure = kCross + " Connection failure: ";
// The same up to libcurl's cause.
inline std::string loginNoResponse(const std::string& apiBase) {
  return kConnectionFailure + "Post \"" + apiBase + "/auth/login\": ";
}

// The lines of a successful login after the "Authenticating" line (and
// after the warning when the session could not be saved). U+2705 (check
// mark button).
inline std::string loginSuccessLines(const std::string& name, const std::string& email,
                                     const std::string& tier, const std::string& sessionPath,
                                     bool saved = true) {
  return "\xE2\x9C\x85 LOGIN SUCCESSFUL!\n" + kBullet + "Subscriber: " + name + " (" + email +
         ")\n" + kBullet + "Plan Tier:  " + tier + "\n" + kBullet +
         (saved ? "Session Saved to: " : "Session Not Saved: ") + sessionPath + "\n\n" +
         "To view active servers: tovran-vpn servers\n"
         "To connect:             tovran-vpn connect in-mum-01\n";
}

// ---------------------------------------------------------------- status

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

// ---------------------------------------------------------------- servers

inline std::string serversQuery(const std::string& apiBase) {
  return kSatellite + " Querying global edge fleet from: " + apiBase + "/servers ...\n\n";
}

inline const std::string kOfflineWarning =
    kWarningSign + " Using offline fallback edge registry:\n\n";

// The built-in table. Row 6's location is 29 code points long, one more
// than its column, and pushes the rest of its row one place right.
inline std::string offlineServerTable() {
  std::string out = pad("NODE ID", 12) + " " + pad("LOCATION", 28) + " " +
                    pad("ENDPOINT HOST", 28) + " " + pad("LATENCY", 10) + "\n" +
                    std::string(72, '-') + "\n";
  for (const BuiltInNode& n : kBuiltInNodes) {
    out += pad(n.id, 12) + " " + pad(n.location, 28) + " " + pad(n.gateway, 28) + " " +
           std::to_string(n.pingMs) + " ms\n";
  }
  return out;
}

// No response at all: the warning, then the built-in table.
inline std::string serversOutputWithoutResponse(const std::string& apiBase) {
  return kBanner + serversQuery(apiBase) + kOfflineWarning + offlineServerTable();
}

// A response without a usable list: the built-in table alone.
inline std::string serversOutputWithoutList(const std::string& apiBase) {
  return kBanner + serversQuery(apiBase) + offlineServerTable();
}

// One row of the service table, fields as printed; an empty flag shows
// the globe.
struct ServerRow {
  std::string id, flag, country, city, host, ping, load;
};

inline std::string serviceRows(const std::vector<ServerRow>& rows) {
  std::string out;
  for (const ServerRow& r : rows) {
    out += pad(r.id, 12) + " " + (r.flag.empty() ? kGlobe : r.flag) + " " +
           pad(r.country + " - " + r.city, 22) + " " + pad(r.host, 26) + " " + r.ping + " ms     " +
           r.load + "%\n";
  }
  return out;
}

// The service table with the given rows (as printed), then the hint.
inline std::string serversOutputWithRows(const std::string& apiBase, const std::string& rows) {
  return kBanner + serversQuery(apiBase) + pad("NODE ID", 12) + " " + pad("LOCATION", 26) + " " +
         pad("ENDPOINT HOST", 26) + " " + pad("LATENCY", 10) + " " + pad("LOAD", 8) + "\n" +
         std::string(80, '-') + "\n" + rows +
         "\nTo connect: tovran-vpn connect in-mum-01 --proto wireguard\n";
}

// A list of two servers, and the service table it gives.
inline std::string twoServersBody() {
  return R"({"count":2,"servers":[)"
         R"({"id":"in-mum-01","country":"India","city":"Mumbai","flag":"\ud83c\uddee\ud83c\uddf3",)"
         R"("host":"in-mum-01.example.test","endpoint":"203.0.113.7:51820","base_ping_ms":12,)"
         R"("current_load":34,"status":"online"},)"
         R"({"id":"de-fra-01","country":"Germany","city":"Frankfurt",)"
         "\"flag\":\"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\","
         R"("host":"de-fra-01.example.test","endpoint":"203.0.113.8:51820","base_ping_ms":78,)"
         R"("current_load":5,"status":"busy"}]})";
}
inline std::string twoServersOutput(const std::string& apiBase) {
  return serversOutputWithRows(
      apiBase,
      "in-mum-01    \xF0\x9F\x87\xAE\xF0\x9F\x87\xB3 India - Mumbai         "
      "in-mum-01.example.test     12 ms     34%\n"
      "de-fra-01    \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Germany - Frankfurt    "
      "de-fra-01.example.test     78 ms     5%\n");
}

// ---------------------------------------------------------------- connect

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

// ---------------------------------------------------------------- dashboard

inline const std::string kLaunching =
    kGlobe + " Launching Tovrane VPN Visual Dashboard: " + kDashboardUrl + " ...\n";
inline const std::string kOpenInBrowser =
    "Please open in your preferred browser: " + kDashboardUrl + "\n";

}  // namespace tovran::e2e
