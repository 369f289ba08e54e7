#include "screens/server_screens.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/settings.hpp"

namespace tovran::screens {

namespace {

struct FallbackNode {
  std::string_view NodeID;
  std::string_view Location;
  std::string_view GatewayHost;
  std::int64_t PingMs;
};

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

}  // namespace

ScreenText serversQuery(std::string_view url) {
  return ScreenText::around("\U0001F4E1 Querying global edge fleet from: ", url, " ...\n\n");
}

ScreenText offlineWarning() {
  return ScreenText::ownText("\u26A0\uFE0F Using offline fallback edge registry:\n\n");
}

ScreenText offlineTable() {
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
