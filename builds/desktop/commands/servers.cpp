#include "commands/servers.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "account_service/account_service.hpp"
#include "common/console.hpp"
#include "common/settings.hpp"
#include "common/text.hpp"
#include "json/binding.hpp"

namespace tovran {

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

std::string serviceRow(const Server& s) {
  const std::string flag = s.Flag.empty() ? "\U0001F310" : s.Flag;
  return text::padRight(s.ID, 12) + " " + flag + " " +
         text::padRight(s.Country + " - " + s.City, 22) + " " + text::padRight(s.Host, 26) + " " +
         std::to_string(s.BasePingMs) + " ms     " + std::to_string(s.CurrentLoad) + "%\n";
}

}  // namespace

void printFallbackServers() {
  console::print(text::padRight("NODE ID", 12) + " " + text::padRight("LOCATION", 28) + " " +
                 text::padRight("ENDPOINT HOST", 28) + " " + text::padRight("LATENCY", 10) + "\n");
  console::print(std::string(72, '-') + "\n");
  for (const FallbackNode& node : kFallbackNodes) {
    console::print(text::padRight(node.NodeID, 12) + " " + text::padRight(node.Location, 28) + " " +
                   text::padRight(node.GatewayHost, 28) + " " + std::to_string(node.PingMs) +
                   " ms\n");
  }
}

void handleServers(const std::string& apiBase) {
  console::print("\U0001F4E1 Querying global edge fleet from: " + apiBase + "/servers ...\n\n");

  account_service::Request request;
  request.method = account_service::Method::Get;
  request.url = apiBase + "/servers";
  request.timeoutMs = 8000;
  const account_service::Outcome outcome = account_service::call(request);
  if (!outcome.hasResponse) {
    console::print("\u26A0\uFE0F Using offline fallback edge registry:\n\n");
    printFallbackServers();
    return;
  }

  ServerResponse response;
  if (!json::decode(outcome.body, response).ok() || response.Servers.empty()) {
    printFallbackServers();
    return;
  }

  console::print(text::padRight("NODE ID", 12) + " " + text::padRight("LOCATION", 26) + " " +
                 text::padRight("ENDPOINT HOST", 26) + " " + text::padRight("LATENCY", 10) + " " +
                 text::padRight("LOAD", 8) + "\n");
  console::print(std::string(80, '-') + "\n");
  for (const Server& server : response.Servers) console::print(serviceRow(server));
  console::print("\nTo connect: tovran-vpn connect in-mum-01 --proto wireguard\n");
}

}  // namespace tovran
