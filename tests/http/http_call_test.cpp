// One call of the HTTP client against a raw server on 127.0.0.1, with a
// deadline short enough that an answer which stalls, drips or is slow to
// come fails the call in a fraction of a second.
#include "http/http_call.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "raw_server.hpp"

namespace tovran::http {
namespace {

using e2e::RawServer;

// The call's total time-out in these tests.
constexpr long kDeadlineMs = 250;

const std::string kDoc = R"({"servers":[{"id":"a"},{"id":"b"}]})";

std::string headWithLength(std::size_t length, std::string_view status = "200 OK") {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Gathers what the call hands over; fails the transfer once `failAfter`
// bytes have been taken, when set.
class Recorder final : public BodySink {
 public:
  explicit Recorder(std::size_t failAfter = SIZE_MAX) : failAfter_(failAfter) {}
  void start(long status) override { statuses.push_back(status); }
  Result<void> take(std::string_view decoded) override {
    body.append(decoded);
    ++pieces;
    if (body.size() >= failAfter_) return fail(std::string("the sink has had enough"));
    return {};
  }

  std::vector<long> statuses;
  std::string body;
  int pieces = 0;

 private:
  std::size_t failAfter_;
};

HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.timeoutMs = kDeadlineMs;
  return request;
}

class HttpCall : public ::testing::Test {
 protected:
  // Proxies from the environment would take the calls elsewhere.
  static void SetUpTestSuite() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }
};

// Answers that never arrive whole within the deadline: the call fails
// naming its own time-out, whatever had arrived by then (a whole document
// among it), and whether the time went on one request or on several hops.
TEST_F(HttpCall, AnswersThatOutlastTheDeadlineFailNamingIt) {
  struct Case {
    std::string name;
    RawServer::Respond respond;
  };
  const Case cases[] = {
      {"accepted, never answered", [](RawServer::Connection& c) { c.stall(); }},
      {"stalled after the head",
       [](RawServer::Connection& c) {
         if (c.send(headWithLength(kDoc.size()))) c.stall();
       }},
      {"stalled mid-body after a whole document",
       [](RawServer::Connection& c) {
         if (c.send(headWithLength(kDoc.size() + 8) + kDoc)) c.stall();
       }},
      {"a body dripping a byte every 20 ms",
       [](RawServer::Connection& c) {
         if (!c.send(headWithLength(kDoc.size()))) return;
         for (const char ch : kDoc) {
           if (!c.pause(20) || !c.send(std::string(1, ch))) return;
         }
       }},
      {"header lines dripping forever",
       [](RawServer::Connection& c) {
         if (!c.send("HTTP/1.1 200 OK\r\n")) return;
         while (c.pause(20) && c.send("X-Drip: 1\r\n")) {
         }
       }},
      {"slow redirects, each within the deadline, together past it",
       [](RawServer::Connection& c) {
         if (c.pause(100))
           c.send("HTTP/1.1 302 Found\r\nLocation: /api\r\nContent-Length: 0\r\n\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.respond);
    ASSERT_TRUE(server.ok());
    Recorder sink;
    const Result<void> called = httpCall(get(server.url()), sink);
    ASSERT_FALSE(called.ok());
    const std::string prefix = "Get \"" + server.url() + "\": ";
    EXPECT_TRUE(called.error().starts_with(prefix)) << called.error();
    EXPECT_NE(
        called.error().find(" timed out after " + std::to_string(kDeadlineMs) + " milliseconds"),
        std::string::npos)
        << called.error();
  }
}

// Answers cut short or refused before the deadline fail at once with
// their own cause; the sink may have taken some of the body, which then
// counts for nothing.
TEST_F(HttpCall, AnswersCutShortFailWithTheirCause) {
  struct Case {
    std::string name;
    RawServer::Respond respond;
    std::string cause;
  };
  const Case cases[] = {
      {"a declared length not reached",
       [](RawServer::Connection& c) { c.send(headWithLength(100) + kDoc); },
       "transfer closed with " + std::to_string(100 - kDoc.size()) + " bytes remaining to read"},
      {"a declared length past 64 bits",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n" + kDoc);
       },
       "answer body larger than the limit of 64 MiB (67108864 bytes)"},
      {"lengths that differ",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd");
       },
       "conflicting Content-Length"},
      {"a proxy's 407",
       [](RawServer::Connection& c) {
         c.send(headWithLength(0, "407 Proxy Authentication Required"));
       },
       "proxy authentication required (status 407)"},
      {"no HTTP at all", [](RawServer::Connection& c) { c.send("SSH-2.0-OpenSSH\r\n"); },
       "Received HTTP/0.9 when not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.respond);
    ASSERT_TRUE(server.ok());
    Recorder sink;
    const Result<void> called = httpCall(get(server.url()), sink);
    ASSERT_FALSE(called.ok());
    EXPECT_EQ(called.error(), "Get \"" + server.url() + "\": " + c.cause);
  }
}

// A whole answer: its status handed over once, through the sink, its body
// whole; a redirect before it is followed without its body being read
// (it never ends) and without the sink seeing its status.
TEST_F(HttpCall, AWholeAnswerReachesTheSinkOnceAndARedirectsBodyIsNotRead) {
  RawServer server([](RawServer::Connection& c) {
    if (c.head().starts_with("GET /api/moved ")) {
      c.send(headWithLength(kDoc.size(), "201 Created") + kDoc);
      return;
    }
    if (!c.send("HTTP/1.1 302 Found\r\nLocation: /api/moved\r\n\r\n")) return;
    while (c.send(std::string(4096, ' '))) {
    }
  });
  ASSERT_TRUE(server.ok());
  Recorder sink;
  const Result<void> called = httpCall(get(server.url()), sink);
  ASSERT_TRUE(called.ok()) << called.error();
  EXPECT_EQ(sink.statuses, std::vector<long>{201});
  EXPECT_EQ(sink.body, kDoc);
}

// A sink that fails ends the transfer there: the call fails with the
// sink's own cause, and what the server had left to send is never read.
TEST_F(HttpCall, ASinkThatFailsEndsTheTransferWithItsCause) {
  constexpr std::size_t kLong = std::size_t{32} << 20;
  RawServer server([](RawServer::Connection& c) {
    if (!c.send(headWithLength(kLong))) return;
    const std::string block(std::size_t{1} << 16, ' ');
    for (std::size_t sent = 0; sent < kLong && c.send(block); sent += block.size()) {
    }
  });
  ASSERT_TRUE(server.ok());
  Recorder sink(1);
  HttpRequest request = get(server.url());
  request.timeoutMs = 5000;  // the sink's failure, not the deadline, ends it
  const Result<void> called = httpCall(request, sink);
  ASSERT_FALSE(called.ok());
  EXPECT_EQ(called.error(), "Get \"" + server.url() + "\": the sink has had enough");
  EXPECT_EQ(sink.pieces, 1);
  EXPECT_LT(sink.body.size(), kLong);
}

}  // namespace
}  // namespace tovran::http
