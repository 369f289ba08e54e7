#include "screens/server_screens.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/settings.hpp"

namespace tovran::screens {

namespace {

// Views rather than owned strings let the table below be constexpr.
struct FallbackNode {
  std::string_view NodeID;
  std::string_view Location;
  std::string_view GatewayHost;
  std::int64_t PingMs;
};

// Shown in this order, not sorted by latency. The size is written out: raising it without adding a
// row would leave an empty entry, printed with blank fields and 0 ms.
constexpr std::array<FallbackNode, 6> kFallbackNodes{{
    {"in-mum-01", "\U0001F1EE\U0001F1F3 India \u2014 Mumbai Edge", settings::kGatewayInMum01, 12},
    {"sg-sin-01", "\U0001F1F8\U0001F1EC Singapore \u2014 Jurong", settings::kGatewaySgSin01, 24},
    {"de-fra-01", "\U0001F1E9\U0001F1EA Germany \u2014 Frankfurt", settings::kGatewayDeFra01, 78},
    {"us-nyc-01", "\U0001F1FA\U0001F1F8 USA \u2014 New York Metro", settings::kGatewayUsNyc01, 110},
    {"jp-tyo-01", "\U0001F1EF\U0001F1F5 Japan \u2014 Tokyo Shinjuku", settings::kGatewayJpTyo01,
     82},
    {"ch-zrh-01", "\U0001F1E8\U0001F1ED Switzerland \u2014 Zurich Onion", settings::kGatewayChZrh01,
     85},
}};

// A header line: each label padded to its width, one space between, then
// the separator of `ruleLength` hyphens.
ScreenText tableHeader(std::initializer_list<std::pair<std::string_view, std::size_t>> columns,
                       std::size_t ruleLength) {
  ScreenText s;
  bool first = true;
  for (const auto& [label, width] : columns) {
    if (!first) s.own(" ");
    first = false;
    s.ownPadded(label, width);
  }
  s.own("\n").own(std::string(ruleLength, '-')).own("\n");
  return s;
}

// The fixed texts of a row, the flag of a server without one, and the
// widest padding a column needs (its width).
constexpr std::string_view kGlobe = "\U0001F310";
constexpr std::size_t kWidestPadding = 26;
constexpr std::size_t kSpaceStore = 32;    // spaces are written 32 at a time
constexpr std::size_t kNumberDigits = 20;  // an int64_t in decimal, its sign included

static_assert(kWidestPadding <= kSpaceStore);

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Copies `s` to `at`, the short texts of a row (up to 32 bytes) without a
// call; where it ends.
[[gnu::always_inline]] inline char* put(char* at, std::string_view s) {
  const std::size_t n = s.size();
  const char* const from = s.data();
  if (n > 16 && n <= 32) {
    char head[16];
    char tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(at, head, 16);
    std::memcpy(at + n - 16, tail, 16);
  } else if (n >= 8 && n <= 16) {
    const std::uint64_t head = load64(from);
    const std::uint64_t tail = load64(from + n - 8);
    std::memcpy(at, &head, 8);
    std::memcpy(at + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    const std::uint32_t head = load32(from);
    const std::uint32_t tail = load32(from + n - 4);
    std::memcpy(at, &head, 4);
    std::memcpy(at + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    at[0] = from[0];
    at[n / 2] = from[n / 2];
    at[n - 1] = from[n - 1];
  } else if (n > 32) {
    std::memcpy(at, from, n);
  }
  return at + n;
}

// Writes `n` in decimal; where it ends. Pings and loads mostly have one to
// three digits.
inline char* putNumber(char* at, std::int64_t n) {
  if (n >= 0 && n < 1000) {
    const auto v = static_cast<unsigned>(n);
    if (v < 10) {
      *at = static_cast<char>('0' + v);
      return at + 1;
    }
    if (v < 100) {
      at[0] = static_cast<char>('0' + v / 10);
      at[1] = static_cast<char>('0' + v % 10);
      return at + 2;
    }
    at[0] = static_cast<char>('0' + v / 100);
    at[1] = static_cast<char>('0' + v / 10 % 10);
    at[2] = static_cast<char>('0' + v % 10);
    return at + 3;
  }
  return std::to_chars(at, at + kNumberDigits, n).ptr;
}

// Writes `n` (at most kSpaceStore) spaces, and perhaps more after them that
// later text overwrites.
inline char* putSpaces(char* at, std::size_t n) {
  std::memset(at, ' ', kSpaceStore);
  return at + n;
}

// The code points of `s`: its length when it is ASCII, which is checked
// here for the short texts of a row.
inline std::size_t columns(std::string_view s) {
  const std::size_t n = s.size();
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  if (n > 16 && n <= 32) {
    const char* const p = s.data();
    if (((load64(p) | load64(p + 8) | load64(p + n - 16) | load64(p + n - 8)) & kHigh) == 0) {
      return n;
    }
  } else if (n >= 8 && n <= 16) {
    if (((load64(s.data()) | load64(s.data() + n - 8)) & kHigh) == 0) return n;
  } else if (n >= 4 && n < 8) {
    if (((load32(s.data()) | load32(s.data() + n - 4)) & 0x80808080U) == 0) return n;
  } else if (n == 0) {
    return 0;
  }
  return text::codePointCount(s);
}

}  // namespace

namespace detail {

std::size_t mostOfServerRow(const account_service::Server& server) {
  // The outside values, the globe, three paddings, the fixed text (at most
  // 8 bytes a piece, 6 pieces), two numbers.
  return server.ID.size() + server.Flag.size() + server.Country.size() + server.City.size() +
         server.Host.size() + kGlobe.size() + 3 * kSpaceStore + 6 * 8 + 2 * kNumberDigits;
}

char* writeServerRow(char* at, const account_service::Server& server) {
  at = put(at, server.ID);
  at = putSpaces(at, paddingTo(columns(server.ID), 12));
  *at++ = ' ';
  at = put(at, server.Flag.empty() ? kGlobe : std::string_view(server.Flag));
  *at++ = ' ';
  at = put(at, server.Country);
  at = put(at, " - ");
  at = put(at, server.City);
  at = putSpaces(at, paddingTo(columns(server.Country) + 3 + columns(server.City), 22));
  *at++ = ' ';
  at = put(at, server.Host);
  at = putSpaces(at, paddingTo(columns(server.Host), 26));
  *at++ = ' ';
  at = putNumber(at, server.BasePingMs);
  at = put(at, " ms     ");
  at = putNumber(at, server.CurrentLoad);
  at = put(at, "%\n");
  return at;
}

}  // namespace detail

ScreenText serversQuery(std::string_view url) {
  return ScreenText::around("\U0001F4E1 Querying global edge fleet from: ", url, " ...\n\n");
}

ScreenText offlineWarning() {
  return ScreenText::ownText("\u26A0\uFE0F Using offline fallback edge registry:\n\n");
}

ScreenText offlineTable() {
  // The rule's length is passed on its own, not worked out from the column widths.
  ScreenText s =
      tableHeader({{"NODE ID", 12}, {"LOCATION", 28}, {"ENDPOINT HOST", 28}, {"LATENCY", 10}}, 72);
  for (const FallbackNode& node : kFallbackNodes) {
    s.ownPadded(node.NodeID, 12).own(" ").ownPadded(node.Location, 28).own(" ");
    s.ownPadded(node.GatewayHost, 28).own(" ").number(node.PingMs).own(" ms\n");
  }
  return s;
}

ScreenText serviceTableHeader() {
  return tableHeader(
      {{"NODE ID", 12}, {"LOCATION", 26}, {"ENDPOINT HOST", 26}, {"LATENCY", 10}, {"LOAD", 8}}, 80);
}

ScreenText connectHint() {
  return ScreenText::ownText("\nTo connect: tovran-vpn connect in-mum-01 --proto wireguard\n");
}

}  // namespace tovran::screens
