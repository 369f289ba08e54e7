/*
 * Answers each request with one chosen kind of damaged, delayed or oddly framed HTTP response. The
 * raw server hands every connection to respond, which takes the mode from the request path and
 * writes the bytes itself, so that lengths and framing can disagree with what is sent. respond is
 * static and keeps no state between connections. The trickle mode sends trickledList(), and
 * trickledRows() builds the matching expected table from the same count and index formulas, so the
 * two must change together.
 */
#include "faulty_upstream.hpp"

#include <sstream>

#include "command_runner.hpp"
#include "compression.hpp"
#include "expected_screens.hpp"
#include "fake_service.hpp"

namespace tovran::real {

namespace {

std::string head(const std::string& headers) {
  // The blank line at the end closes the head, so each header passed in must bring its own line
  // ending, as lengthOf does.
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers +
         "Connection: close\r\n\r\n";
}

std::string lengthOf(std::size_t n) {
  return "Content-Length: " + std::to_string(n) + "\r\n";
}

// The mode: the path segment after "/faulty/" in the request line.
std::string modeOf(const std::string& requestHead) {
  const std::string lead = "/faulty/";
  const std::size_t at = requestHead.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t from = at + lead.size();
  // For "GET /faulty/gzip/api HTTP/1.1" this yields "gzip". A path without the lead gives an empty
  // mode, which respond answers with 404.
  return requestHead.substr(from, requestHead.find_first_of("/ ", from) - from);
}

constexpr int kTrickledServers = 400;

}  // namespace

const std::string& trickledList() {
  static const std::string list = [] {
    std::string s = R"({"count":)" + std::to_string(kTrickledServers) + R"(,"servers":[)";
    for (int i = 0; i < kTrickledServers; ++i) {
      const std::string n = std::to_string(i);
      if (i > 0) s += ",";
      s += R"({"id":"node-)" + n + R"(","country":"C\u00f4te \")" + n +
           R"(\"","city":"Z\u00fcrich","flag":"\ud83c\uddeb\ud83c\uddf7","host":")" + n +
           ".trickle.test\",\"endpoint\":\"203.0.113.1:51820\",\"base_ping_ms\":" +
           std::to_string(i * 7919) + R"(,"current_load":-)" + n +
           ",\"status\":\"\xE2\x9C\x93 online\"}";
    }
    return s + "]}";
  }();
  return list;
}

const std::string& trickledRows() {
  static const std::string rows = [] {
    std::vector<e2e::ServerRow> all;
    for (int i = 0; i < kTrickledServers; ++i) {
      const std::string n = std::to_string(i);
      // The same values after decoding, as UTF-8. Server 0 is sent with a load of -0 and is
      // expected to show 0.
      all.push_back({"node-" + n, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "C\xC3\xB4te \"" + n + "\"",
                     "Z\xC3\xBCrich", n + ".trickle.test", std::to_string(i * 7919),
                     std::to_string(-i)});
    }
    return e2e::serviceRows(all);
  }();
  return rows;
}

FaultyUpstream::FaultyUpstream() : server_(respond) {}

void FaultyUpstream::respond(e2e::RawServer::Connection& c) {
  const std::string& doc = e2e::kGoodDoc;
  const std::string mode = modeOf(c.head());
  if (mode == "length") {
    c.send(head(lengthOf(doc.size())) + doc.substr(0, doc.size() / 2));
  } else if (mode == "chunked") {
    std::ostringstream size;
    // Chunk sizes are hexadecimal: a document of 300 bytes would be announced as 12c. The closing
    // chunk of size 0 is left out.
    size << std::hex << doc.size();
    c.send(head("Transfer-Encoding: chunked\r\n") + size.str() + "\r\n" + doc + "\r\n");
  } else if (mode == "gzip") {
    const std::string packed = support::compress(doc, support::kGzipFraming);
    const std::string cut = packed.substr(0, packed.size() / 2);
    // The declared length is that of the cut data, so HTTP sees a complete body and only the gzip
    // stream shows the loss.
    c.send(head("Content-Encoding: gzip\r\n" + lengthOf(cut.size())) + cut);
  } else if (mode == "gzip-trailing") {
    const std::string body = support::compress(doc) + "GARBAGE";
    c.send(head("Content-Encoding: gzip\r\n" + lengthOf(body.size())) + body);
  } else if (mode == "gzip-members") {
    const std::size_t half = doc.size() / 2;
    const std::string body =
        support::compress(doc.substr(0, half)) + support::compress(doc.substr(half));
    c.send(head("Content-Encoding: gzip\r\n" + lengthOf(body.size())) + body);
  } else if (mode == "redirect-endless") {
    const std::string lead = "/faulty/" + mode;
    const std::size_t from = c.head().find(lead) + lead.size();
    // Carries the rest of the path over: /faulty/redirect-endless/api becomes /landed/faulty/api.
    const std::string rest = c.head().substr(from, c.head().find(' ', from) - from);
    if (!c.send("HTTP/1.1 307 Temporary Redirect\r\nLocation: /landed/faulty" + rest +
                "\r\nConnection: close\r\n\r\n")) {
      return;
    }
    const std::string block(64 * 1024, 'x');
    // Ends only when a send fails, for example because the peer has closed the connection.
    while (c.send(block)) {
    }
  } else if (mode == "silent") {
    if (c.pause(12000)) c.send(head(lengthOf(doc.size())) + doc);
  } else if (mode == "slow") {
    if (!c.send(head(lengthOf(doc.size())))) return;
    for (const char byte : doc) {
      if (!c.pause(250) || !c.send(std::string(1, byte))) return;
    }
  } else if (mode == "trickle") {
    const std::string& list = trickledList();
    if (!c.send(head(lengthOf(list.size())))) return;
    // The last piece may be shorter. Steps of 97 bytes ignore character boundaries, so a piece can
    // end inside an escape or a UTF-8 sequence.
    for (std::size_t at = 0; at < list.size(); at += 97) {
      if (!c.pause(1) || !c.send(std::string_view(list).substr(at, 97))) return;
    }
  } else {
    c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
}

}  // namespace tovran::real
