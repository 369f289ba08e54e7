// The server list as it arrives over the network: in pieces cut at every
// kind of place inside the JSON (mid-key, mid-string, mid-escape, between
// the two halves of a surrogate pair, mid-UTF-8 sequence, mid-number,
// mid-literal, between elements), each piece a TCP write of its own after
// a pause, with a declared length, in chunks and gzip-compressed; and one
// byte at a time. The output is byte for byte the table of the whole
// answer. The same answers cut short at each of those places (closed
// before the declared length, or without the last chunk) are calls that
// failed: the offline warning and the built-in table, no row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compression.hpp"
#include "e2e_fixture.hpp"
#include "expected_screens.hpp"
#include "fake_service.hpp"
#include "raw_server.hpp"

namespace tovran::e2e {
namespace {

const std::string kFlagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
const std::string kFlagJp = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";

const std::string kList =
    R"({"count":3,"servers":[)"
    R"({"id":"caf\u00e9-01","country":"Fran\"ce\\","city":"Paris","flag":")" +
    kFlagFr +
    R"(","host":"fr.example.test","base_ping_ms":123456789,"current_load":-42},)"
    R"({"id":"jp-tyo-01","country":"\u65e5\u672c","city":"T\u014dky\u014d",)"
    R"("flag":"\ud83c\uddef\ud83c\uddf5","host":"jp.example.test","base_ping_ms":82,)"
    R"("current_load":7,"status":null},)"
    "{\"id\":\"z\xC3\xBCrich\",\"country\":\"Schweiz\",\"city\":\"Z\xC3\xBCrich\",\"flag\":\"\","
    R"("host":"ch.example.test","base_ping_ms":-9223372036854775808,"current_load":0}]})";

const std::string kRows = serviceRows({
    {"caf\xC3\xA9-01", kFlagFr, "Fran\"ce\\", "Paris", "fr.example.test", "123456789", "-42"},
    {"jp-tyo-01", kFlagJp, "\xE6\x97\xA5\xE6\x9C\xAC", "T\xC5\x8Dky\xC5\x8D", "jp.example.test",
     "82", "7"},
    {"z\xC3\xBCrich", "", "Schweiz", "Z\xC3\xBCrich", "ch.example.test", "-9223372036854775808",
     "0"},
});

struct Place {
  std::string name;
  std::size_t at;  // the offset in kList where the piece ends
};

// Each place: the offset `into` bytes after the start of `needle`.
std::vector<Place> places() {
  const auto after = [](std::string_view needle, std::size_t into) {
    const std::size_t at = kList.find(needle);
    return at == std::string::npos ? std::string::npos : at + into;
  };
  return {
      {"mid-key", after("base_ping_ms", 5)},
      {"mid-string", after("Paris", 2)},
      {"mid-escape", after("\\u00e9", 4)},
      {"between the halves of a surrogate pair", after("\\ud83c\\uddef", 6)},
      {"mid-UTF-8 sequence", after(kFlagFr, 2)},
      {"mid-number", after("123456789", 4)},
      {"after a minus sign", after("-9223372036854775808", 1)},
      {"mid-literal", after("null", 2)},
      {"between elements", after("},{", 2)},
  };
}

std::string chunk(std::string_view data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

// Sends `pieces` one TCP write each, a pause before every one after the
// first so that each arrives on its own; false once the client is gone.
bool sendApart(RawServer::Connection& c, const std::vector<std::string>& pieces, int pauseMs) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && !c.pause(pauseMs)) return false;
    if (!c.send(pieces[i])) return false;
  }
  return true;
}

std::vector<std::string> splitAt(std::string_view text, std::size_t at) {
  return {std::string(text.substr(0, at)), std::string(text.substr(at))};
}

class ServersInPieces : public E2eTest {
 protected:
  RunResult serversFrom(const RawServer& server) const {
    return runClean({"--api", server.url(), "servers"});
  }
};

TEST_F(ServersInPieces, TheListCutAnywhereGivesTheTableOfTheWholeAnswer) {
  const RawServer whole([](RawServer::Connection& c) {
    c.send(kHead + "Content-Length: " + std::to_string(kList.size()) + "\r\n\r\n" + kList);
  });
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ(serversFrom(whole).out, serversOutputWithRows(whole.url(), kRows));

  const std::string packed = support::compress(kList);
  ASSERT_FALSE(packed.empty());
  for (const Place& place : places()) {
    ASSERT_LT(place.at, kList.size()) << place.name;
    const std::vector<std::string> halves = splitAt(kList, place.at);
    struct Way {
      std::string name;
      RawServer::Respond respond;
    };
    const std::vector<Way> ways = {
        {"declared length",
         [&](RawServer::Connection& c) {
           sendApart(
               c,
               {kHead + "Content-Length: " + std::to_string(kList.size()) + "\r\n\r\n" + halves[0],
                halves[1]},
               50);
         }},
        {"chunked, a chunk each",
         [&](RawServer::Connection& c) {
           sendApart(c,
                     {kHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk(halves[0]),
                      chunk(halves[1]), "0\r\n\r\n"},
                     50);
         }},
        // The compressed stream is cut at the same fraction of its length.
        {"gzip, close-delimited",
         [&](RawServer::Connection& c) {
           sendApart(c,
                     {kHead + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" +
                          packed.substr(0, packed.size() * place.at / kList.size()),
                      packed.substr(packed.size() * place.at / kList.size())},
                     50);
         }},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(place.name + ", " + way.name);
      const RawServer server(way.respond);
      ASSERT_TRUE(server.ok());
      EXPECT_EQ(serversFrom(server).out, serversOutputWithRows(server.url(), kRows));
    }
  }
}

TEST_F(ServersInPieces, OneByteAtATimeGivesTheTableOfTheWholeAnswer) {
  const std::string packed = support::compress(kList);
  ASSERT_FALSE(packed.empty());
  struct Way {
    std::string name;
    std::string head;
    std::string body;
  };
  const std::vector<Way> ways = {
      {"declared length", kHead + "Content-Length: " + std::to_string(kList.size()) + "\r\n\r\n",
       kList},
      {"gzip", kHead + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n", packed},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const RawServer server([&way](RawServer::Connection& c) {
      std::vector<std::string> bytes{way.head};
      for (const char b : way.body) bytes.emplace_back(1, b);
      sendApart(c, bytes, 1);
    });
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(serversFrom(server).out, serversOutputWithRows(server.url(), kRows));
  }
}

TEST_F(ServersInPieces, TheListCutShortAnywhereIsACallThatFailed) {
  for (const Place& place : places()) {
    const std::string arrived = kList.substr(0, place.at);
    struct Way {
      std::string name;
      RawServer::Respond respond;
    };
    const std::vector<Way> ways = {
        {"closed before the declared length",
         [&](RawServer::Connection& c) {
           sendApart(
               c, {kHead + "Content-Length: " + std::to_string(kList.size()) + "\r\n\r\n", arrived},
               50);
         }},
        {"closed without the last chunk",
         [&](RawServer::Connection& c) {
           sendApart(c, {kHead + "Transfer-Encoding: chunked\r\n\r\n", chunk(arrived)}, 50);
         }},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(place.name + ", " + way.name);
      const RawServer server(way.respond);
      ASSERT_TRUE(server.ok());
      EXPECT_EQ(serversFrom(server).out, serversOutputWithoutResponse(server.url()));
    }
  }
}

TEST_F(ServersInPieces, ALaterListOrNullInALaterPieceReplacesWhatCameBefore) {
  const std::string first = R"({"servers":[{"id":"gone-01"},{"id":"gone-02"}],"count":2,)";
  struct Case {
    std::string what;
    std::string rest;  // after `first`, in a piece of its own
    bool listed;
  };
  const std::vector<Case> cases = {
      {"a later list", R"("servers":[{"id":"kept-01","host":"h"}]})", true},
      {"a later null", R"("servers":null})", false},
      {"a later empty list", R"("servers":[]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = first + c.rest;
    const RawServer server([&](RawServer::Connection& conn) {
      sendApart(
          conn,
          {kHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + first, c.rest},
          50);
    });
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(serversFrom(server).out,
              c.listed ? serversOutputWithRows(
                             server.url(), serviceRows({{"kept-01", "", "", "", "h", "0", "0"}}))
                       : serversOutputWithoutList(server.url()));
  }
}

}  // namespace
}  // namespace tovran::e2e
