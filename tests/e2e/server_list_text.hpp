// Expected output of the server list, shared by the tests that tell the
// three outcomes of a call apart through it.
#pragma once

#include <string>

#include "expected_text.hpp"

namespace tovran::e2e {

// U+1F4E1 (satellite antenna).
inline std::string serversQueryLine(const std::string& apiBase) {
  return "\xF0\x9F\x93\xA1 Querying global edge fleet from: " + apiBase + "/servers ...\n\n";
}

// The built-in table; the gateway hosts are the defaults of
// cmake/Settings.cmake. Flags are two regional indicators, U+2014 is the em
// dash. Row 6's location is 29 code points long, one more than its column.
inline std::string offlineServerTable() {
  return "NODE ID      LOCATION                     ENDPOINT HOST                LATENCY   \n" +
         std::string(72, '-') + "\n" +
         "in-mum-01    \xF0\x9F\x87\xAE\xF0\x9F\x87\xB3 India \xE2\x80\x94 Mumbai Edge       "
         "in-mum-01.gw.tovrane.net     12 ms\n"
         "sg-sin-01    \xF0\x9F\x87\xB8\xF0\x9F\x87\xAC Singapore \xE2\x80\x94 Jurong        "
         "sg-sin-01.gw.tovrane.net     24 ms\n"
         "de-fra-01    \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Germany \xE2\x80\x94 Frankfurt       "
         "de-fra-01.gw.tovrane.net     78 ms\n"
         "us-nyc-01    \xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 USA \xE2\x80\x94 New York Metro      "
         "us-nyc-01.gw.tovrane.net     110 ms\n"
         "jp-tyo-01    \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Japan \xE2\x80\x94 Tokyo Shinjuku    "
         "jp-tyo-01.gw.tovrane.net     82 ms\n"
         "ch-zrh-01    \xF0\x9F\x87\xA8\xF0\x9F\x87\xAD Switzerland \xE2\x80\x94 Zurich Onion "
         "ch-zrh-01.gw.tovrane.net     85 ms\n";
}

// No response at all: U+26A0 U+FE0F, one space, the warning, then the table.
inline std::string serversOutputWithoutResponse(const std::string& apiBase) {
  return kBanner + serversQueryLine(apiBase) +
         "\xE2\x9A\xA0\xEF\xB8\x8F Using offline fallback edge registry:\n\n" +
         offlineServerTable();
}

// A response without a usable list: the table alone, no warning, no hint.
inline std::string serversOutputWithoutList(const std::string& apiBase) {
  return kBanner + serversQueryLine(apiBase) + offlineServerTable();
}

// The service table with the given rows, then the hint.
inline std::string serversOutputWithRows(const std::string& apiBase, const std::string& rows) {
  return kBanner + serversQueryLine(apiBase) +
         "NODE ID      LOCATION                   ENDPOINT HOST              LATENCY    LOAD    \n" +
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
