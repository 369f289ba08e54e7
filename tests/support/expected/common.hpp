// What every expected screen builds on: the built-in settings, the marks
// and padding. The screens themselves are in one header per command beside
// this one, so that a changed screen recompiles only the tests that use it.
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

}  // namespace tovran::e2e
