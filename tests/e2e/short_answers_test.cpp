// Answers that fall short, for each of the four commands that call the
// service: the declared length not reached, a chunked body without its
// last chunk, a gzip stream cut mid-way (its transfer itself complete),
// the total time-out passing while the body arrives, a body past the
// 64 MiB cap, a declared length past 64 bits beside a body cut short. Each is a call that failed:
// the command prints its own screen for a call that got no answer (servers: the offline warning and
// the built-in table; connect: no report, no wait), nothing of the body
// shows, and the session file is byte for byte what it was. Every body
// holds a whole answer up to where it falls short (for login the access
// token among it), so a program that used what it read would show it.
// Where curl is the reference (the transfer's own faults) the cause is
// curl's text for the same answer; curl does not see the cut gzip stream,
// which the program finds itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "compression.hpp"
#include "curl.hpp"
#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
// White space after the answer: still one valid document wherever it is
// cut within it.
const std::string kPadded = kGoodDoc + std::string(4096, ' ');
// Where the answer is cut: just after the access token, which login would
// save, and well after the document for the padded answer.
const std::size_t kAfterToken = kGoodDoc.find("big-token") + 10;

std::string chunk(std::string_view data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

struct Way {
  std::string name;
  RawServer::Respond respond;
  // The start of the cause, for a command whose call has this time-out.
  std::function<std::string(int timeoutMs)> cause;
  // curl's exit status for the same answer when curl is the reference
  // for it, else 0 (curl does not look), and the start of its error text.
  int curlExit;
  std::string curlText = "";
};

std::vector<Way> ways() {
  const std::string gzipped = support::compress(kPadded, support::kGzipFraming);
  return {
      {"the declared length not reached",
       [](RawServer::Connection& c) {
         c.send(kHead + "Content-Length: " + std::to_string(kGoodDoc.size()) + "\r\n\r\n" +
                kGoodDoc.substr(0, kAfterToken));
       },
       [](int) {
         return "transfer closed with " + std::to_string(kGoodDoc.size() - kAfterToken) +
                " bytes remaining to read";
       },
       18,
       "transfer closed with " + std::to_string(kGoodDoc.size() - kAfterToken) +
           " bytes remaining to read"},
      {"chunked without the last chunk",
       [](RawServer::Connection& c) {
         c.send(kHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk(kGoodDoc) +
                chunk(std::string(64, ' ')));
       },
       [](int) { return std::string("transfer closed with outstanding read data remaining"); }, 18,
       "transfer closed with outstanding read data remaining"},
      // Half of the compressed stream inflates to the whole document and
      // some of the white space after it.
      {"a gzip stream cut mid-way",
       [gzipped](RawServer::Connection& c) {
         c.send(kHead + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" +
                gzipped.substr(0, gzipped.size() / 2));
       },
       [](int) { return std::string("the body's gzip stream is cut short"); }, 0},
      {"the time-out while the body arrives",
       [](RawServer::Connection& c) {
         if (c.send(kHead + "Content-Length: " + std::to_string(kPadded.size()) + "\r\n\r\n" +
                    kGoodDoc)) {
           c.stall();
         }
       },
       [](int timeoutMs) {
         return "Operation timed out after " + std::to_string(timeoutMs) + " milliseconds";
       },
       28, "Operation timed out after "},
      // A declared length past what 64 bits hold is past the cap: the call
      // fails at the head, before the cut body after it is read (libcurl
      // alone would read it to the connection's end, as if no length had
      // been declared).
      {"a declared length of 20 digits",
       [](RawServer::Connection& c) {
         c.send(kHead + "Content-Length: 99999999999999999999\r\n\r\n" +
                kGoodDoc.substr(0, kAfterToken));
       },
       [](int) { return kCapCause; }, 0},
      {"a declared length of 2^64",
       [](RawServer::Connection& c) {
         c.send(kHead + "Content-Length: 18446744073709551616\r\n\r\n" +
                kGoodDoc.substr(0, kAfterToken));
       },
       [](int) { return kCapCause; }, 0},
      // In chunks, without a declared length: read up to the cap.
      {"past the cap",
       [](RawServer::Connection& c) {
         if (!c.send(kHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk(kGoodDoc))) return;
         const std::string spaces = chunk(std::string(std::size_t{1} << 20, ' '));
         for (int i = 0; i < 65; ++i) {
           if (!c.send(spaces)) return;
         }
         c.send("0\r\n\r\n");
       },
       [](int) { return kCapCause; }, 0},
  };
}

TEST(ShortAnswers, EveryWayAnAnswerFallsShortIsACallThatFailed) {
  const std::vector<Way> all = ways();
  // A session file that login would replace and the others read.
  const std::string before = sessionWithToken("\"" + kToken + "\"");
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<std::unique_ptr<Sandbox>> sandboxes;
  std::vector<Started> started;
  std::vector<const Way*> wayOf;
  for (const Way& w : all) {
    servers.push_back(std::make_unique<RawServer>(w.respond));
    ASSERT_TRUE(servers.back()->ok()) << w.name;
    for (const Command c : kAllCommands) {
      sandboxes.push_back(std::make_unique<Sandbox>());
      writeSessionFile(sandboxes.back()->home(), before);
      started.push_back(startCommand(c, servers.back()->url(), sandboxes.back()->home(), false));
      wayOf.push_back(&w);
    }
  }
  const std::vector<Timed> runs = finishAtOnce(started);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Way& w = *wayOf[i];
    const Command c = started[i].command;
    const std::string api = servers[i / std::size(kAllCommands)]->url();
    SCOPED_TRACE(w.name + " / " + nameOf(c));
    expectHealthyEnd(w.name, c, runs[i]);
    expectNoResponse(c, api, runs[i], w.cause(timeoutOf(c)));
    const std::string& out = runs[i].result.out;
    // Nothing of the body: neither its values nor its member names.
    for (const std::string shown : {"big", "Big", "10.9.9.9", "accessToken", "servers\""}) {
      EXPECT_EQ(out.find(shown), std::string::npos) << shown << " in " << out;
    }
    EXPECT_EQ(readFile(sessionPath(sandboxes[i]->home())), before);
  }

  // curl, given the same answers, fails the same transfers with the same
  // words (where it looks at all).
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name + " / curl");
    // A GET with --compressed and a time-out of 2 s.
    const support::CurlResult curl = support::runCurl(
        {"--compressed", "-o", "/dev/null", "-m", "2", servers[i]->url("/api/servers")});
    EXPECT_EQ(curl.exitStatus, all[i].curlExit) << curl.error;
    EXPECT_TRUE(curl.error.starts_with(all[i].curlText)) << curl.error;
  }
}

}  // namespace
}  // namespace tovran::e2e
