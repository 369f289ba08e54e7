// What servers prints: the service's table, the built-in one, the warning.
#pragma once

#include "front_end.hpp"

namespace tovran::e2e {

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

}  // namespace tovran::e2e
