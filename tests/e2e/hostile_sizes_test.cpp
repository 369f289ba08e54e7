// Answers far past the 64 MiB cap, in the shapes that cost most per byte:
// 100 MB of small list entries (with a declared length, and in chunks
// without one, so the body cannot be sized at once), a list of tens of
// millions of empty objects, and a 100 MB refusal of a login. Every
// command gets each one in a process of its own, so its peak memory (from
// wait4) is its own. Past the cap the call fails naming the limit (an
// answer under it that never closes is the command's usual answer to an
// unusable body), the run ends by itself on the cap, not on its time-out,
// and (in the build without sanitizers, see command_runner.hpp) the peak stays
// under 256 MiB, and under 48 MiB for the commands that decode the body as
// it arrives. bench/ measures the same cases against their targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "raw_server.hpp"

namespace tovran::e2e {
namespace {

// The instrumented build (no optimisation, AddressSanitizer) reads 64 MiB
// of small entries some thirty times slower: it gets the same shapes at
// 2 MB, under the cap but still never closed, so the same paths run. The
// server list renders each row as its entry arrives, within the call's
// time-out: 2 MB of empty objects are some 50 MB of rows, past what is
// held in memory, and well within 8 s there.
constexpr std::uint64_t kAnswerBytes = kSanitized ? 2'000'000 : 100'000'000;
constexpr long kMemoryTargetKb = 256L * 1024;
// The commands that decode the body as it arrives and keep no copy of it
// (all but login, which gathers its body for the text of a refusal):
// measured at 29 MB for servers, whose rows past 16 MiB go to a file.
constexpr long kStreamedMemoryTargetKb = 48L * 1024;

struct Shape {
  std::string name;
  std::string status;  // the status line's code and reason
  std::string prefix;
  std::string unit;      // repeated up to 100 MB
  bool chunked = false;  // sent in chunks, without a Content-Length
};

const std::vector<Shape> kShapes = {
    {"100 MB of small entries", "200 OK", R"({"count":1,"servers":[)", R"({"id":"x"},)"},
    {"tens of millions of empty objects", "200 OK", R"({"servers":[)", "{},"},
    {"a 100 MB refusal", "401 Unauthorized", "<html>", "refused "},
    {"100 MB of small entries in chunks", "200 OK", R"({"count":1,"servers":[)", R"({"id":"x"},)",
     true},
};

std::uint64_t unitCount(const Shape& s) {
  return (kAnswerBytes - s.prefix.size()) / s.unit.size();
}

// The answer of `s` in chunks of about a mebibyte each (chunked transfer
// coding), each chunk with its framing in one send, generated while it is
// sent. Without a declared length the body grows as it arrives, which
// costs status and connect as much memory as servers and login (measured
// 139 MiB, against 75 MiB with a length). Stops when the client stops
// reading.
void sendChunked(RawServer::Connection& c, const Shape& s) {
  const auto sendChunk = [&c](std::string& data) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    data.insert(0, size);
    data += "\r\n";
    return c.send(data);
  };
  if (!c.send("HTTP/1.1 " + s.status +
              "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
              "Connection: close\r\n\r\n")) {
    return;
  }
  const std::uint64_t perChunk = (std::uint64_t{1} << 20) / s.unit.size();
  std::string chunk;
  for (std::uint64_t i = 0; i < perChunk; ++i) chunk += s.unit;
  // The first chunk begins with the prefix.
  std::string first = s.prefix;
  for (std::uint64_t left = unitCount(s); left > 0;) {
    const std::uint64_t n = std::min(left, perChunk);
    first.append(std::string_view(chunk).substr(0, n * s.unit.size()));
    if (!sendChunk(first)) return;
    first.clear();
    left -= n;
  }
  c.send("0\r\n\r\n");
}

// The output for an answer under the cap (the instrumented build's): an
// unusable body, which login shows as it was received.
std::string expectedOutput(const Shape& s, Command c, const std::string& api) {
  const bool refusal = s.status.starts_with("401");
  if (refusal && c == Command::Connect) {
    return kBanner + announcement(kNode, "WIREGUARD") + connectStatusFailure(401, std::nullopt) +
           kSignInAgain;
  }
  if (c != Command::Login) return failedAnswer(c, api, "");
  std::string body = s.prefix;
  for (std::uint64_t i = 0; i < unitCount(s); ++i) body += s.unit;
  return failedAnswer(c, api, body);
}

// One run at a time, each checked and its output dropped before the next
// starts, so that the machine carries one such answer at a time.
TEST(HostileSizes, AnswersPastTheCapKeepTimeAndMemoryBounded) {
  for (const Shape& s : kShapes) {
    RawServer server([&s](RawServer::Connection& c) {
      if (s.chunked) {
        sendChunked(c, s);
      } else {
        sendRepeated(c, s.status, s.prefix, s.unit, unitCount(s));
      }
    });
    ASSERT_TRUE(server.ok());
    for (const Command c : kAllCommands) {
      SCOPED_TRACE(s.name + " / " + nameOf(c));
      std::vector<CommandRun> runs = runAllAtOnce({Job{c, server.url()}});
      ASSERT_EQ(runs.size(), 1u);
      const Timed& timed = runs.front().timed;
      expectHealthyEnd(s.name, c, timed);
      // The time it takes is bounded by the harness, which kills a run past
      // its limit (expectHealthyEnd fails it then); the figures themselves
      // belong to bench/.
      if (!kSanitized) {
        EXPECT_LT(timed.result.maxRssKb,
                  c == Command::Login ? kMemoryTargetKb : kStreamedMemoryTargetKb)
            << describe(s.name, c, timed);
      }
      if (kAnswerBytes > kBodyCap) {
        expectNoResponse(c, server.url(), timed, kCapCause);
        continue;
      }
      const std::string expected = expectedOutput(s, c, server.url());
      EXPECT_TRUE(timed.result.out == expected)
          << "output of " << timed.result.out.size() << " bytes differs from the expected "
          << expected.size() << "; it begins: " << timed.result.out.substr(0, 400);
    }
  }
}

}  // namespace
}  // namespace tovran::e2e

namespace tovran::e2e {
namespace {

// One bound per command, whatever the answer and whatever TMPDIR is: twice
// the cap and 16 MiB. With a usable TMPDIR, servers, status and connect
// stay under 32 MB on every answer that holds no string longer than
// 16 MiB.
constexpr long kEveryAnswerKb = (2L * 64 + 16) * 1024;
constexpr long kNoLongStringKb = 32'000'000L / 1024;

// Where each command's own record takes a string, so a long one there is
// kept by the reader and by the record, and printed.
std::string stringMemberStart(Command c) {
  switch (c) {
    case Command::Servers:
      return R"({"servers":[{"id":")";
    case Command::Status:
      return R"({"user":{"email":"e@example.com","name":")";
    case Command::Login:
      return R"({"tokens":{"accessToken":"t"},"user":{"name":")";
    case Command::Connect:
      return R"({"clientVirtualIp":")";
  }
  return "";
}

// What closes the string and the document that stringMemberStart(c) opens.
std::string stringMemberEnd(Command c) {
  switch (c) {
    case Command::Servers:
      return R"("}]})";
    case Command::Status:
    case Command::Login:
      return R"("}})";
    case Command::Connect:
      return R"("})";
  }
  return "";
}

// A head without a length, then `prefix` and `fill` until the client stops
// reading (it stops at the cap) or 100 MB have gone.
void sendWithoutLength(RawServer::Connection& c, const std::string& prefix, char fill) {
  if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n") ||
      !c.send(prefix)) {
    return;
  }
  const std::string chunk(std::size_t{1} << 20, fill);
  for (int i = 0; i < 100; ++i) {
    if (!c.send(chunk)) return;
  }
}

constexpr std::uint64_t kLongString = 60'000'000;

struct WorstAnswer {
  std::string name;
  bool longString;  // holds a string longer than 16 MiB
  std::function<void(RawServer::Connection&, Command)> send;
};

const std::vector<WorstAnswer>& worstAnswers() {
  static const std::vector<WorstAnswer> answers = {
      {"one 60 MB string in a 64 MiB answer", true,
       [](RawServer::Connection& c, Command k) {
         sendLargeBody(c, stringMemberStart(k), 'v', kLongString, stringMemberEnd(k));
       }},
      {"a string that never ends, with a length of the cap", true,
       [](RawServer::Connection& c, Command k) {
         const std::string start = stringMemberStart(k);
         sendLargeBody(c, start, 'v', kBodyCap - start.size(), "");
       }},
      {"a string that never ends, without a length", true,
       [](RawServer::Connection& c, Command k) {
         sendWithoutLength(c, stringMemberStart(k), 'v');
       }},
      {"a gzip bomb: an answer and 1 GiB of spaces", false,
       [](RawServer::Connection& c, Command) { sendGzipStream(c, kGoodDoc, ' ', 1024); }},
      {"60 MiB of nesting", false,
       [](RawServer::Connection& c, Command) { sendLargeBody(c, "", '[', 60 << 20, ""); }},
      {"a list of 22 million empty entries", false,
       [](RawServer::Connection& c, Command) {
         const std::string start = R"({"servers":[)";
         sendRepeated(c, "200 OK", start, "{},", (kBodyCap - start.size()) / 3);
       }},
  };
  return answers;
}

// Every command against each worst answer, with TMPDIR a directory and
// TMPDIR missing, each run in a process of its own (its peak memory from
// wait4 is its own). The runs are not checked for time and memory in the
// instrumented build: it keeps freed memory in quarantine.
TEST(HostileSizes, EveryCommandStaysWithinItsMemoryBoundOnTheWorstAnswers) {
  if (kSanitized) GTEST_SKIP() << "peak memory is measured in the build without sanitizers";
  for (const WorstAnswer& answer : worstAnswers()) {
    std::vector<std::unique_ptr<RawServer>> servers;
    std::vector<Job> jobs;
    std::vector<std::string> labels;
    for (const Command c : kAllCommands) {
      servers.push_back(std::make_unique<RawServer>(
          [&answer, c](RawServer::Connection& conn) { answer.send(conn, c); }));
      ASSERT_TRUE(servers.back()->ok());
      for (const bool usable : {true, false}) {
        // Usable: the environment has no TMPDIR, so the rows go to /tmp.
        Job job{c, servers.back()->url()};
        if (!usable) job.env = {{"TMPDIR", "/nonexistent/tovran-tmp"}};
        jobs.push_back(job);
        labels.push_back(answer.name + (usable ? ", TMPDIR usable" : ", TMPDIR missing"));
      }
    }
    const std::vector<CommandRun> runs = runAllAtOnce(jobs, 4);
    ASSERT_EQ(runs.size(), jobs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const CommandRun& r = runs[i];
      SCOPED_TRACE(labels[i] + " / " + nameOf(r.command));
      expectHealthyEnd(labels[i], r.command, r.timed);
      const long peak = r.timed.result.maxRssKb;
      EXPECT_LE(peak, kEveryAnswerKb) << describe(labels[i], r.command, r.timed);
      const bool usable = jobs[i].env.empty();
      if (!answer.longString && usable && r.command != Command::Login) {
        EXPECT_LE(peak, kNoLongStringKb) << describe(labels[i], r.command, r.timed);
      }
      if (answer.name.starts_with("one 60 MB string")) {
        // Decoded and printed whole (connect with its report).
        EXPECT_GT(r.timed.result.out.size(), kLongString)
            << describe(labels[i], r.command, r.timed);
      }
      std::printf("%-62s %-8s %7ld KiB\n", labels[i].c_str(), nameOf(r.command).c_str(), peak);
    }
  }
}

}  // namespace
}  // namespace tovran::e2e
