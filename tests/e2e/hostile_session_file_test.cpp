// Session files that are broken or out to harm the program: a directory,
// 100 MB that never ends its string, a FIFO, an endless device, tokens that
// would break the request's header. None is a session, none blocks or
// grows the program. Limits: see command_runner.hpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/status.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;

// A session file that is a directory, an over-large file or a malformed
// one is no session: status shows the sign-in guidance, connect goes
// without "Authorization" (login over a directory is covered in
// session_file_test.cpp). A real session file is a few hundred bytes:
// reading a huge one must not make the program's memory grow with it
// (checked in the build without sanitizers).
TEST(HostileSessionFile, UnusableSessionFilesAreNoSession) {
  // Far below the 100 MB file, far above the program's own needs.
  constexpr long kSmallRssLimitKb = 64L * 1024;
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> make;
    long rssLimitKb = kRssLimitKb;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const std::string& path) { fs::create_directories(path); }},
      {"100 MB that never closes its string",
       [](const std::string& path) {
         std::ofstream out(path, std::ios::binary);
         out << R"({"accessToken":"tok","pad":")";
         const std::string chunk(1 << 20, 'a');
         for (int i = 0; i < 95; ++i) out << chunk;
       },
       kSmallRssLimitKb},
      {"a raw line break inside the token",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "{\"accessToken\":\"abc\r\nX-Evil: 1\"}";
       }},
  };
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  service.route("POST", "/api/vpn/session", jsonReply(403, R"({"message":"no"})"));
  for (const Case& k : cases) {
    for (const Command c : {Command::Status, Command::Connect}) {
      SCOPED_TRACE(k.name + " / " + nameOf(c));
      service.clearRequests();
      Sandbox sandbox;
      fs::create_directories(sandbox.home() + "/.tovrane");
      k.make(sessionPath(sandbox.home()));
      const Timed timed = runCommand(c, service.baseUrl(), sandbox.home(), false);
      expectHealthyEnd(k.name, c, timed);
      if (!kSanitized) {
        EXPECT_LT(timed.result.maxRssKb, k.rssLimitKb) << describe(k.name, c, timed);
      }
      if (c == Command::Status) {
        EXPECT_EQ(timed.result.out, kBanner + kNoSession);
        EXPECT_TRUE(service.requests().empty());
      } else {
        EXPECT_EQ(timed.result.out, kBanner + announcement(kNode, "WIREGUARD") + denial("no"));
        const auto asked = service.requestsTo("POST", "/api/vpn/session");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].header("Authorization"), std::nullopt);
      }
    }
  }
}

// A FIFO in place of the session file must not block any command: nobody
// writes to it (or reads from it). Status and connect go on without a
// session; login replaces the FIFO with the new session file without
// opening it.
TEST(HostileSessionFile, FifoInPlaceOfTheSessionFileDoesNotBlock) {
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  service.route("POST", "/api/vpn/session", jsonReply(403, R"({"message":"no"})"));
  service.route("POST", "/api/auth/login", jsonReply(200, kGoodDoc));
  const std::vector<Command> commands = {Command::Status, Command::Connect, Command::Login};
  std::vector<std::unique_ptr<Sandbox>> sandboxes;
  std::vector<Process> processes;
  const auto start = std::chrono::steady_clock::now();
  for (const Command c : commands) {
    sandboxes.push_back(std::make_unique<Sandbox>());
    const std::string home = sandboxes.back()->home();
    fs::create_directories(home + "/.tovrane");
    ASSERT_EQ(::mkfifo(sessionPath(home).c_str(), 0600), 0);
    RunOptions options;
    options.args = {"--api", service.baseUrl()};
    if (c == Command::Login) {
      options.args.insert(options.args.end(), {"--email", kEmail, "--pass", kPassword, "login"});
    } else if (c == Command::Connect) {
      options.args.insert(options.args.end(), {"connect", kNode});
    } else {
      options.args.push_back("status");
    }
    processes.emplace_back(options, home);
  }
  // None of these paths waits for anything but a quick local service; a
  // FIFO nobody opens would block for ever.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command c = commands[i];
    const std::string home = sandboxes[i]->home();
    SCOPED_TRACE(nameOf(c));
    const int left =
        runLimitOf(c) - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
    const RunResult r = processes[i].wait(std::max(left, 0));
    EXPECT_FALSE(r.timedOut) << "blocked on the FIFO; printed so far:\n" << r.out;
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    switch (c) {
      case Command::Status:
        EXPECT_EQ(r.out, kBanner + kNoSession);
        break;
      case Command::Connect:
        EXPECT_EQ(r.out, kBanner + announcement(kNode, "WIREGUARD") + denial("no"));
        break;
      default:
        EXPECT_EQ(r.out, kBanner + authenticating(service.baseUrl()) +
                             loginSuccessLines("Big", kEmail, "PRO", sessionPath(home)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sessionPath(home))));
        EXPECT_NE(readFile(sessionPath(home)).value_or("").find("\"big-token\""),
                  std::string::npos);
    }
  }
  const auto asked = service.requestsTo("POST", "/api/vpn/session");
  for (const RecordedRequest& r : asked) EXPECT_EQ(r.header("Authorization"), std::nullopt);
}

// A session file that never ends (a character device that reads zeros
// forever) is no session either: the read gives up instead of growing
// without end. The run gets an address-space limit of 1 GiB, so a read
// without bound fails inside the program rather than on the machine.
TEST(HostileSessionFile, EndlessSessionFileIsNoSession) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not leave room for the sanitizers";
  Sandbox sandbox;
  fs::create_directories(sandbox.home() + "/.tovrane");
  fs::create_symlink("/dev/zero", sessionPath(sandbox.home()));
  const ClosedPort closed;
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c",         "ulimit -v 1048576 && exec \"$0\" \"$@\"",
                  binaryPath(), "--api",
                  closed.url(), "status"};
  options.timeoutMs = runLimitOf(Command::Status);
  const RunResult r = sandbox.run(options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0) << "ended by signal " << r.termSignal;
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, kBanner + kNoSession);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.maxRssKb, kRssLimitKb);
}

// A token that would break the request's header (a line break, NUL, DEL
// or another control character, as JSON escapes in the file) is refused
// before anything is sent: status and connect report the failed call.
// Bytes that are not UTF-8 arrive as U+FFFD;
// a tab is a legal header character and is sent.
TEST(HostileSessionFile, TokensThatWouldBreakTheHeaderAreRefused) {
  struct Case {
    std::string tokenJson;
    // The header the service receives; nullopt: nothing is sent.
    std::optional<std::string> sent;
  };
  const std::vector<Case> cases = {
      {R"("abc\r\nX-Injected: 1")", std::nullopt},
      {R"("abc\nX-Injected: 1")", std::nullopt},
      {R"("abc\rdef")", std::nullopt},
      {R"("abc\u0000def")", std::nullopt},
      {R"("abc\u007fdef")", std::nullopt},
      {R"("\u001b[31mred")", std::nullopt},
      {"\"ab\xff\xfe"
       "cd\"",
       "Bearer ab" + kReplacement + kReplacement + "cd"},
      {R"("a\tb")", "Bearer a\tb"},
  };
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string base = "/case" + std::to_string(i);
    routeAll(service, jsonReply(200, kGoodDoc), base);
    for (const Command c : {Command::Status, Command::Connect}) {
      jobs.push_back({c, service.url(base), [&k = cases[i]](const std::string& home) {
                        writeSessionFile(home, sessionWithToken(k.tokenJson));
                      }});
    }
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& k = cases[i / 2];
    const CommandRun& r = runs[i];
    const std::string& api = jobs[i].api;
    SCOPED_TRACE(k.tokenJson + " / " + nameOf(r.command));
    expectHealthyEnd("token", r.command, r.timed);
    const auto asked = service.requestsTo(methodOf(r.command),
                                          "/case" + std::to_string(i / 2) + pathOf(r.command));
    if (k.sent) {
      EXPECT_EQ(r.timed.result.out, goodAnswer(r.command, api, r.home));
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].header("Authorization"), *k.sent);
    } else {
      EXPECT_TRUE(asked.empty());
      const std::string cause = "invalid header field value for \"Authorization\"\n";
      if (r.command == Command::Status) {
        EXPECT_EQ(r.timed.result.out, kBanner + statusQuery(api) + statusNoResponse(api) + cause);
      } else {
        EXPECT_EQ(r.timed.result.out,
                  kBanner + announcement(kNode, "WIREGUARD") + connectNoResponse(api) + cause);
      }
    }
  }
}

}  // namespace
}  // namespace tovran::e2e
