// Services that hold the connection or do not speak HTTP: the total
// time-out ends every call, and an answer that is not HTTP is a transport
// failure. Limits: see command_runner.hpp.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"

namespace tovran::e2e {
namespace {

// Services that hold the connection: after the headers, in the middle of a
// body, dripping a byte at a time, dripping header lines forever, or
// accepting and never answering; or that redirect, slowly, again and
// again (ten slow hops would outlast the harness's limit if each request
// had a time-out of its own). The time-out covers the whole call, so
// each command ends when it runs out (and not before), and the call has
// failed, whatever arrived by then (a whole document among it): the
// cause names the call's own time-out. All cases run at once, so the test
// takes one time-out, not eight.
TEST(HostileService, StallingAndSilentServicesAreCutOffByTheTotalTimeOut) {
  FakeService stallMidBody, stallAfterHeaders, slowRedirects;
  SilentServer silent;
  ASSERT_TRUE(stallMidBody.ok() && stallAfterHeaders.ok() && slowRedirects.ok() && silent.ok());
  Reply slowLoop;
  slowLoop.status = 302;
  slowLoop.redirectTo = "/api/user/profile";
  slowLoop.delayMs = 4000;
  slowRedirects.route("GET", "/api/user/profile", slowLoop);
  Reply midBody = jsonReply(200, kGoodDoc + "        ");
  midBody.cutAfterBytes = kGoodDoc.size();
  midBody.stallAfterHeaders = true;
  stallMidBody.route("GET", "/api/servers", midBody);
  Reply headersOnly = jsonReply(200, "");
  headersOnly.stallAfterHeaders = true;
  stallAfterHeaders.route("POST", "/api/auth/login", headersOnly);

  // One byte of a valid answer every 100 ms: the connection is never idle.
  RawServer dripBody([](RawServer::Connection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(kGoodDoc.size()) + "\r\n\r\n")) {
      return;
    }
    for (const char ch : kGoodDoc) {
      if (!c.pause(100) || !c.send(std::string(1, ch))) return;
    }
    c.stall();
  });
  // A header block that never ends, one line every 100 ms.
  RawServer dripHeaders([](RawServer::Connection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\n")) return;
    while (c.pause(100) && c.send("X-Drip: 1\r\n")) {
    }
  });
  ASSERT_TRUE(dripBody.ok() && dripHeaders.ok());

  struct Case {
    std::string name;
    Command command;
    std::string api;
  };
  const std::vector<Case> cases = {
      {"stall after a whole answer", Command::Servers, stallMidBody.baseUrl()},
      {"a byte every 100 ms", Command::Status, dripBody.url()},
      {"stall after the headers", Command::Login, stallAfterHeaders.baseUrl()},
      {"a header line every 100 ms", Command::Connect, dripHeaders.url()},
      {"a redirect every 4 s", Command::Status, slowRedirects.baseUrl()},
      {"silent", Command::Servers, silent.url()},
      {"silent", Command::Status, silent.url()},
      {"silent", Command::Login, silent.url()},
      {"silent", Command::Connect, silent.url()},
  };
  std::vector<std::unique_ptr<Sandbox>> sandboxes;
  std::vector<Started> started;
  for (const Case& k : cases) {
    sandboxes.push_back(std::make_unique<Sandbox>());
    started.push_back(startCommand(k.command, k.api, sandboxes.back()->home()));
  }
  const std::vector<Timed> runs = finishAtOnce(started);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    const Timed& timed = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(k.command));
    expectHealthyEnd(k.name, k.command, timed);
    // The full time-out passes before the command gives up.
    EXPECT_GE(timed.elapsedMs, timeoutOf(k.command)) << describe(k.name, k.command, timed);
    expectNoResponse(
        k.command, k.api, timed,
        "Operation timed out after " + std::to_string(timeoutOf(k.command)) + " milliseconds");
  }
}

// Answers that are not HTTP, or whose header block is too large, are
// transport failures: nothing of them is shown or decoded.
TEST(HostileService, AnswersThatAreNotHttpAreTransportFailures) {
  struct Case {
    std::string name;
    RawServer::Respond respond;
    std::string causeStart;
  };
  const std::vector<Case> cases = {
      {"random bytes instead of HTTP",
       [](RawServer::Connection& c) { c.send(randomBytes(4096, 7)); }, "Received HTTP/0.9"},
      {"a 1 MiB header line",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') +
                "\r\nContent-Length: 2\r\n\r\n{}");
       },
       ""},
      {"header lines without end",
       [](RawServer::Connection& c) {
         if (!c.send("HTTP/1.1 200 OK\r\n")) return;
         while (c.send("X-More: " + std::string(1000, 'b') + "\r\n")) {
         }
       },
       "Too large response headers"},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<std::string> apis, names;
  for (const Case& k : cases) {
    servers.push_back(std::make_unique<RawServer>(k.respond));
    ASSERT_TRUE(servers.back()->ok());
    apis.push_back(servers.back()->url());
    names.push_back(k.name);
  }
  runEveryCommandAgainst(apis, names,
                         [&](std::size_t which, const CommandRun& r, const std::string& api) {
                           expectNoResponse(r.command, api, r.timed, cases[which].causeStart);
                         });
}

}  // namespace
}  // namespace tovran::e2e
