// Checks of the test harness itself, so that a failing end-to-end test
// points at the program and not at its stand-ins: the child's environment
// and standard streams, the pseudo-terminal, the time limit, and what the
// fake services really put on the wire.
#include "harness.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "fake_service.hpp"

namespace tovran::e2e {
namespace {

// ---------------------------------------------------------------- helpers

RunOptions shell(std::string script) {
  // The script travels as a single argument after -c, so /bin/sh parses it and no quoting happens
  // on the way. Options not set here keep their defaults, such as the null device as input and the
  // 20 second limit; callers change them on the returned object.
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", std::move(script)};
  return o;
}

// A connected loopback TCP socket, closed on destruction.
class Conn {
 public:
  explicit Conn(int port) {
    // SOCK_CLOEXEC keeps this descriptor out of programs started while the connection is open. An
    // inherited copy would hold the connection open after the destructor closed this one.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is stored instead of asserted, because one test expects ECONNREFUSED. errno
    // is read straight after the call, before anything else can overwrite it.
    connectErrno_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
  }
  ~Conn() { ::close(fd_); }
  // A copy would close the same descriptor twice, the second time perhaps hitting an unrelated
  // file that had reused the number. Tests that need to create a Conn late use std::optional and
  // emplace() instead.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  int connectErrno() const { return connectErrno_; }
  void send(std::string_view s) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return, so the assertion fails
    // instead of SIGPIPE ending the whole test program. A short send fails too. ASSERT_EQ leaves
    // just this helper; the calling test carries on.
    ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
  }
  // Reads until end of file or until nothing arrives for `quietMs`. True
  // when the peer closed.
  bool readUntilQuietOrClosed(std::string& into, int quietMs) {
    // The quiet period starts again after each chunk, so quietMs limits the gap between arrivals
    // and not the total time. Bytes read before a false return stay in `into`, and a later call
    // appends to them.
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, quietMs) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly close. A negative result, such as a reset from a peer that closed with
      // unread input, counts as closed as well.
      if (n <= 0) return true;
      into.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  int connectErrno_ = 0;
};

// Polls `done` until it holds or `timeoutMs` passes.
template <typename Pred>
bool eventually(Pred done, int timeoutMs = 5000) {
  // The steady clock is not moved by changes to the system time. The predicate runs before the
  // deadline is looked at, so it is tried at least once even with a zero timeout.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string headerBlock(const std::string& response) {
  // Without a blank line find() gives npos, and substr() then returns the whole response. A search
  // in a truncated answer therefore still sees what arrived.
  return response.substr(0, response.find("\r\n\r\n"));
}
std::string bodyOf(const std::string& response) {
  const std::size_t end = response.find("\r\n\r\n");
  // The offset of 4 skips the separator "\r\n\r\n" itself. An empty result means either an empty
  // body or headers that never finished.
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// ---------------------------------------------------------------- child process

TEST(Harness, ChildEnvironmentIsResetAndOverridable) {
  Sandbox box;
  RunOptions o;
  o.program = "/usr/bin/env";
  o.env["EXTRA"] = "1";
  // TZ belongs to the base environment, so its absence from the expected list shows that nullopt
  // removes a variable instead of setting it to an empty value.
  o.env["TZ"] = std::nullopt;
  const RunResult r = box.run(o);
  ASSERT_EQ(r.spawnError, "");
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // Sanitizer settings are passed through on purpose and depend on how the test was launched, so
    // they are dropped before the exact comparison.
    if (!line.starts_with("ASAN_") && !line.starts_with("UBSAN_") && !line.starts_with("LSAN_")) {
      lines.push_back(line);
    }
  }
  // The order in which env prints variables is not part of the check. The expected list is written
  // in sorted order to match.
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {"EXTRA=1", "HOME=" + box.home(), "LANG=C.UTF-8",
                                             "PATH=/usr/bin:/bin"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(r.exitStatus, 0);
}

TEST(Harness, StandardInputSources) {
  struct Case {
    const char* what;
    RunOptions options;
    std::string expected;
  };
  RunOptions devNull = shell("readlink /proc/self/fd/0");
  // For a pipe the link reads like "pipe:[12345]", and cut keeps the part before the colon. The
  // cat that follows returns only at end of file, so a writing end left open would show up as a
  // time-out.
  RunOptions emptyPipe = shell("readlink /proc/self/fd/0 | cut -d: -f1; cat");
  emptyPipe.stdinFromDevNull = false;
  RunOptions data = shell("cat; echo end");
  // cat writes its output while its input is still arriving. The harness has to feed and drain the
  // child at the same time; writing all input first would leave both sides blocked on full pipes.
  data.stdinData = std::string(200000, 'x');  // more than a pipe holds
  RunOptions terminal = shell("test -t 0 && test -t 1 || echo 'in tty, out not'");
  terminal.stdinIsTerminal = true;
  const Case cases[] = {
      {"null device", devNull, "/dev/null\n"},
      {"empty pipe", emptyPipe, "pipe\n"},
      {"data", data, std::string(200000, 'x') + "end\n"},
      {"terminal", terminal, "in tty, out not\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = run(c.options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.exitStatus, 0);
  }
}

TEST(Harness, SeparatesStreamsAndReportsStatusAndSignals) {
  RunResult r = run(shell("echo out; echo err >&2; exit 7"));
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.exitStatus, 7);
  EXPECT_EQ(r.termSignal, 0);

  // $$ is the shell's own process ID, so the signal ends the direct child and not a helper of it.
  // A death by signal leaves exitStatus at -1, which keeps it distinct from any real exit code.
  r = run(shell("kill -SEGV $$"));
  EXPECT_EQ(r.exitStatus, -1);
  EXPECT_EQ(r.termSignal, SIGSEGV);

  // A program that cannot be executed must be reported through spawnError, with the system's text
  // for the error, and not as an ordinary exit status.
  RunOptions missing;
  missing.program = "/nonexistent/program";
  r = run(missing);
  EXPECT_NE(r.spawnError.find("No such file"), std::string::npos) << r.spawnError;
}

TEST(Harness, ArgumentZeroAndEmptyArgumentVector) {
  RunOptions named = shell("echo \"$0\"");
  // With sh -c, the first word after the script becomes $0. The vector is therefore the program
  // path, -c, the script and "zero", and the brackets in the output would expose stray characters
  // around it.
  named.args = {"-c", "echo \"[$0]\"", "zero"};
  EXPECT_EQ(run(named).out, "[zero]\n");

  // Linux hands a program started with no arguments one empty argument.
  RunOptions none;
  none.program = "/usr/bin/env";
  none.emptyArgv = true;
  const RunResult r = run(none);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.out.find("HOME="), std::string::npos);
}

TEST(Harness, TimeLimitKillsTheChild) {
  RunOptions o;
  o.program = "/bin/sleep";
  o.args = {"30"};
  // The limit is far below the 30 seconds of sleep, so the child cannot end by itself first. Both
  // the flag and the signal are checked, since SIGKILL alone could have come from elsewhere.
  o.timeoutMs = 100;
  const RunResult r = run(o);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGKILL);
}

TEST(Harness, DoesNotWaitForDescendantsHoldingTheOutput) {
  // The background sleep keeps standard output open after the shell exits.
  const RunResult r = run(shell("sleep 30 & echo $!"));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  const int pid = std::atoi(r.out.c_str());
  // atoi() gives 0 for text that is not a number, and kill() with 0 would signal the test's own
  // process group. The assertion has to stay ahead of the kill that cleans up the sleep.
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
}

TEST(Harness, InteractiveTerminalReportsEcho) {
  RunOptions o = shell(
      "printf 'Password: '; stty -echo; read -r x; stty echo; echo; echo \"got $x\"; read -r y; "
      "echo \"then $y\"");
  o.stdinIsTerminal = true;
  Process p(o);
  ASSERT_TRUE(p.started()) << p.spawnError();
  ASSERT_TRUE(p.readStdoutUntil("Password: ", 5000));
  // The prompt is printed before stty turns echo off, so seeing it is not enough. Typing before
  // the switch would let the terminal echo the password and break the check on terminalOutput()
  // below.
  ASSERT_TRUE(p.waitForTerminalEcho(false, 5000));
  ASSERT_TRUE(p.writeStdin("secret\n"));
  ASSERT_TRUE(p.readStdoutUntil("got secret\n", 5000)) << p.stdoutSoFar();
  // The script restores echo before it prints "got secret", so once that line has been read the
  // setting must already be on. The next input is then expected to appear on the terminal.
  EXPECT_EQ(p.terminalEcho(), true);
  ASSERT_TRUE(p.writeStdin("visible\n"));
  const RunResult r = p.wait(5000);
  EXPECT_EQ(r.exitStatus, 0);
  // Standard output is a pipe here, so newlines arrive unchanged and the echoed input is not mixed
  // in. The newline right after the prompt comes from the bare echo in the script.
  EXPECT_EQ(r.out, "Password: \ngot secret\nthen visible\n");
  EXPECT_EQ(p.terminalOutput().find("secret"), std::string::npos) << p.terminalOutput();
  EXPECT_NE(p.terminalOutput().find("visible"), std::string::npos) << p.terminalOutput();
}

TEST(Harness, InteractivePipeAndSignals) {
  // The trap is installed before "ready" is printed, so a signal sent after reading that word
  // finds the handler in place. A shell runs a trap once its foreground command has ended, so the
  // short sleeps keep the reaction quick.
  RunOptions o = shell("trap 'echo term; exit 3' TERM; echo ready; while :; do sleep 0.05; done");
  o.stdinFromDevNull = false;
  Process p(o);
  ASSERT_TRUE(p.readStdoutUntil("ready", 5000));
  // The search starts past the previous match. The word is still in stdoutSoFar(), but a second
  // call needs a second occurrence and so runs into its 50 ms limit.
  EXPECT_FALSE(p.readStdoutUntil("ready", 50));  // already consumed
  EXPECT_EQ(p.terminalEcho(), std::nullopt);
  p.signal(SIGTERM);
  const RunResult r = p.wait(5000);
  EXPECT_EQ(r.out, "ready\nterm\n");
  EXPECT_EQ(r.exitStatus, 3);
}

TEST(Harness, ChildLeadsItsOwnSessionUnderTheIdItIsKnownBy) {
  // Fields 1, 5 and 6 of /proc/PID/stat are the process, process group and session IDs. The
  // here-document lets read run in the main shell; at the end of a pipeline it could run in a
  // subshell and lose the variables.
  Process p(
      shell("read -r pid pgrp sid <<EOF\n"
            "$(cut -d' ' -f1,5,6 /proc/$$/stat)\nEOF\n"
            "echo \"$pid $pgrp $sid\"; sleep 30"));
  ASSERT_TRUE(p.started()) << p.spawnError();
  ASSERT_TRUE(p.readStdoutUntil("\n", 5000));
  const std::string id = std::to_string(p.pid());
  // Three equal numbers mean the child leads both its group and its session, and that pid() names
  // the program and not the reporter. Group kills and waitUntilSessionIsOver() build on this.
  EXPECT_EQ(p.stdoutSoFar(), id + " " + id + " " + id + "\n");
  p.signal(SIGTERM);
  const RunResult r = p.wait(5000);
  EXPECT_EQ(r.termSignal, SIGTERM);
}

TEST(Harness, SessionIsOverWhenWhatTheChildLeftRunningHasEnded) {
  Process p(shell("sleep 30 & echo $!"));
  ASSERT_TRUE(p.started()) << p.spawnError();
  // The child leads its session, so its process ID is also the session ID. The background sleep
  // stays in that session after the shell has exited.
  const pid_t session = p.pid();
  const RunResult r = p.wait(5000);
  const pid_t sleeper = std::atoi(r.out.c_str());
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(waitUntilSessionIsOver(session, 100)) << "the sleep is left running";
  ::kill(sleeper, SIGKILL);
  EXPECT_TRUE(waitUntilSessionIsOver(session, 10000));
}

// The peak is the child's own: neither the memory this test holds when it
// starts the child nor the child reporter's counts.
TEST(Harness, PeakMemoryIsTheChildsOwn) {
  constexpr std::size_t kHeld = std::size_t{256} << 20;
  // Filling the vector writes to its pages, which makes the 256 MiB resident and not merely
  // reserved. Only then would a peak inherited from the test show up in the child's figure.
  std::vector<char> held(kHeld, 'x');
  RunOptions small;
  small.program = "/bin/true";
  const RunResult r = run(small);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_GT(r.maxRssKb, 0);
  // The bound is 32768 KiB, well under the 262144 KiB held here, so a figure that included the
  // test's memory would fail.
  EXPECT_LT(r.maxRssKb, 32L * 1024) << "the test holds " << (kHeld >> 20) << " MiB";

  // A child that fills a 64 MiB buffer shows it.
  RunOptions large;
  large.program = "/bin/dd";
  // With bs=64M and count=1, dd reads one block into a buffer of that size, which touches the
  // memory. The peak must exceed 65536 KiB and stay below 131072 KiB, still half of what the test
  // holds.
  large.args = {"if=/dev/zero", "of=/dev/null", "bs=64M", "count=1"};
  const RunResult big = run(large);
  ASSERT_EQ(big.exitStatus, 0) << big.err;
  EXPECT_GT(big.maxRssKb, 64L * 1024);
  EXPECT_LT(big.maxRssKb, 128L * 1024);
  // Using the buffer after both runs keeps it needed until then, so the fill cannot be optimised
  // away.
  EXPECT_EQ(held[kHeld / 2], 'x');
}

// ---------------------------------------------------------------- fake service

TEST(FakeServiceHarness, RoutesRecordsAndAnswers404Otherwise) {
  FakeService svc;
  ASSERT_TRUE(svc.ok()) << svc.error();
  // The same header name is given twice with different values, and the count of 2 below shows that
  // repeated headers are sent separately and not overwritten.
  svc.route(
      "POST", "/api/login",
      {.status = 201, .body = R"({"ok":true})", .headers = {{"X-Trace", "a"}, {"X-Trace", "b"}}});
  svc.routeSequence("GET", "/api/n", {{.body = "1"}, {.status = 503, .body = "2"}});

  httplib::Client c("127.0.0.1", svc.port());
  auto r = c.Post("/api/login?x=1", {{"X-Custom", "v"}}, "payload", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(r->get_header_value_count("X-Trace"), 2u);

  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(c.Get("/api/n")->status);
  // A sequence of two replies is asked three times: the first gives the default 200, the second
  // 503, and the last reply repeats once the sequence is used up.
  EXPECT_EQ(statuses, (std::vector<int>{200, 503, 503}));

  r = c.Get("/api/unrouted");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, "");

  // Lookup goes by path, so the query does not prevent a match, while target keeps it. Header
  // names are stored in lower case and header() ignores case.
  const auto logins = svc.requestsTo("POST", "/api/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].target, "/api/login?x=1");
  EXPECT_EQ(logins[0].body, "payload");
  EXPECT_EQ(logins[0].header("X-CUSTOM"), "v");
  EXPECT_EQ(logins[0].headers.count("x-custom"), 1u);
  EXPECT_EQ(logins[0].headers.count("remote_addr"), 0u);
  EXPECT_EQ(logins[0].authority, "");
  // One login, three calls to /api/n and the unrouted request make five: a request answered with
  // 404 is recorded too.
  EXPECT_EQ(svc.requests().size(), 5u);
}

TEST(FakeServiceHarness, BodiesAreSentAsScripted) {
  FakeService svc;
  ASSERT_TRUE(svc.ok()) << svc.error();
  const std::string json = R"({"servers":[)" + std::string(500, ' ') + "]}";
  svc.route("GET", "/api/plain", {.body = json});
  svc.route("GET", "/api/packed", {.body = json, .gzip = true});
  svc.route("GET", "/api/moved", {.redirectTo = svc.url("/api/plain")});

  // Never compressed unasked, even when the client accepts it...
  Conn a(svc.port());
  // A raw socket shows the bytes on the wire, where an HTTP client might decompress the body or
  // add headers. "Connection: close" makes the service end the stream, so the read finishes
  // without waiting out the quiet period.
  a.send(
      "GET /api/plain HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip, br\r\nConnection: "
      "close\r\n\r\n");
  std::string resp;
  EXPECT_TRUE(a.readUntilQuietOrClosed(resp, 5000));
  EXPECT_EQ(headerBlock(resp).find("Content-Encoding"), std::string::npos);
  EXPECT_EQ(bodyOf(resp), json);

  // ...and always compressed when asked, even when the client does not.
  Conn b(svc.port());
  b.send("GET /api/packed HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  resp.clear();
  EXPECT_TRUE(b.readUntilQuietOrClosed(resp, 5000));
  EXPECT_NE(headerBlock(resp).find("Content-Encoding: gzip"), std::string::npos);
  // The header alone would not prove compression, so the body must also begin as a gzip stream
  // does. The client below then checks that it unpacks to the same JSON.
  EXPECT_TRUE(bodyOf(resp).starts_with("\x1f\x8b"));
  httplib::Client c("127.0.0.1", svc.port());
  c.set_decompress(true);
  auto r = c.Get("/api/packed");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, json);

  // The httplib client does not follow redirects by default, so the 302 and its Location header
  // can be inspected directly.
  r = c.Get("/api/moved");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->get_header_value("Location"), svc.url("/api/plain"));
}

TEST(FakeServiceHarness, CutBodyDeclaresFullLengthThenCloses) {
  FakeService svc;
  ASSERT_TRUE(svc.ok()) << svc.error();
  svc.route("GET", "/api/cut", {.body = "0123456789abcdef", .cutAfterBytes = 5});
  Conn c(svc.port());
  // The request does not ask for the connection to be closed, and HTTP/1.1 would normally keep it
  // open. The end of file therefore comes from the scripted cut: 16 bytes declared, 5 sent.
  c.send("GET /api/cut HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string resp;
  EXPECT_TRUE(c.readUntilQuietOrClosed(resp, 5000));  // closed, not idle
  EXPECT_NE(headerBlock(resp).find("Content-Length: 16"), std::string::npos) << resp;
  EXPECT_EQ(bodyOf(resp), "01234");
}

TEST(FakeServiceHarness, StalledRepliesHoldUntilTheServiceStops) {
  // The clients are declared outside the block so that they outlive the service and can observe
  // what its destruction does to their connections.
  std::optional<Conn> a, b, d;
  std::string headersOnly, partial, delayed;
  {
    FakeService svc;
    ASSERT_TRUE(svc.ok()) << svc.error();
    svc.route("GET", "/api/stall", {.body = "{}", .stallAfterHeaders = true});
    svc.route("GET", "/api/partial",
              {.body = "0123456789", .cutAfterBytes = 3, .stallAfterHeaders = true});
    // Ten minutes is far beyond the test's waits, so when this connection closes within 5 seconds
    // below, stopping must have interrupted the delay.
    svc.route("GET", "/api/slow", {.body = "late", .delayMs = 600000});
    a.emplace(svc.port());
    b.emplace(svc.port());
    d.emplace(svc.port());
    a->send("GET /api/stall HTTP/1.1\r\nHost: x\r\n\r\n");
    b->send("GET /api/partial HTTP/1.1\r\nHost: x\r\n\r\n");
    d->send("GET /api/slow HTTP/1.1\r\nHost: x\r\n\r\n");
    // The service sends no more than this, so waiting longer cannot change
    // the outcome.
    EXPECT_FALSE(a->readUntilQuietOrClosed(headersOnly, 300));
    EXPECT_FALSE(b->readUntilQuietOrClosed(partial, 300));
    EXPECT_FALSE(d->readUntilQuietOrClosed(delayed, 300));
    EXPECT_NE(headersOnly.find("Content-Length: 2\r\n"), std::string::npos) << headersOnly;
    EXPECT_EQ(bodyOf(headersOnly), "");
    // Cut and stall combine here: 3 of the 10 bytes are sent, and the connection then stays open
    // instead of closing as a plain cut does.
    EXPECT_EQ(bodyOf(partial), "012");
    EXPECT_EQ(delayed, "");
    EXPECT_EQ(svc.requests().size(), 3u);  // recorded before answering
  }
  // Stopping the service closed all three.
  EXPECT_TRUE(a->readUntilQuietOrClosed(headersOnly, 5000));
  EXPECT_TRUE(b->readUntilQuietOrClosed(partial, 5000));
  EXPECT_TRUE(d->readUntilQuietOrClosed(delayed, 5000));
  // The second read appended to the same string, so an unchanged "012" shows that stopping did not
  // flush the remaining body.
  EXPECT_EQ(bodyOf(partial), "012");
}

TEST(FakeServiceHarness, StopsPromptlyWithConnectionsOpen) {
  for (const auto transport : {FakeService::Transport::Http, FakeService::Transport::Https}) {
    SCOPED_TRACE(transport == FakeService::Transport::Http ? "http" : "https");
    // The clients outlive the service: it has to end the connections itself.
    std::optional<Conn> idle, halfSent, stalled;
    // Holding the service in an optional lets reset() destroy it at a chosen moment while the
    // clients are still in scope.
    std::optional<FakeService> svc(std::in_place, transport);
    ASSERT_TRUE(svc->ok()) << svc->error();
    svc->route("GET", "/api/stall", {.stallAfterHeaders = true});
    idle.emplace(svc->port());  // connected, never sends
    halfSent.emplace(svc->port());
    halfSent->send("GET /api/x HTTP/1.1\r\n");  // request line only (garbage to TLS)
    // Conn speaks plain text and cannot complete a TLS handshake, so the stalled request exists
    // for HTTP only. With HTTPS the optional stays empty and the loop below skips it.
    if (transport == FakeService::Transport::Http) {
      stalled.emplace(svc->port());
      stalled->send("GET /api/stall HTTP/1.1\r\nHost: x\r\n\r\n");
      std::string got;
      // Waiting for the status line makes sure the request has reached its stalled state before
      // the service is stopped; otherwise the stop might merely catch an unread request.
      EXPECT_FALSE(stalled->readUntilQuietOrClosed(got, 200));
      EXPECT_NE(got.find("200 OK"), std::string::npos);
    }
    svc.reset();
    // Once the service is gone, it has closed every connection it held:
    // each client reads the end of the stream at once.
    for (std::optional<Conn>* client : {&idle, &halfSent, &stalled}) {
      if (!client->has_value()) continue;
      std::string rest;
      // Bytes sent before the close, if there are any, are collected in `rest` and not checked.
      // What counts is that the stream ends within the short limit.
      EXPECT_TRUE((*client)->readUntilQuietOrClosed(rest, 100));
    }
  }
}

TEST(FakeServiceHarness, ActsAsAPlainHttpProxy) {
  FakeService svc;
  ASSERT_TRUE(svc.ok()) << svc.error();
  svc.route("GET", "/api/servers", {.body = "[]"});
  Conn c(svc.port());
  // A client talking to a proxy puts the full URL in the request line. Names under .invalid do not
  // resolve, so an answer shows that the service replied by itself; the route matched on the path
  // without host, port or query.
  c.send(
      "GET http://x.invalid:8080/api/servers?page=2 HTTP/1.1\r\nHost: x.invalid:8080\r\n"
      "Proxy-Connection: keep-alive\r\nConnection: close\r\n\r\n");
  std::string resp;
  EXPECT_TRUE(c.readUntilQuietOrClosed(resp, 5000));
  EXPECT_EQ(bodyOf(resp), "[]");

  Conn tunnel(svc.port());
  // CONNECT is not tunnelled: it gets the 404 of an unrouted request but is still recorded, so a
  // test can see which host and port a client tried to reach.
  tunnel.send("CONNECT x.invalid:443 HTTP/1.1\r\nHost: x.invalid:443\r\nConnection: close\r\n\r\n");
  resp.clear();
  EXPECT_TRUE(tunnel.readUntilQuietOrClosed(resp, 5000));
  EXPECT_TRUE(resp.starts_with("HTTP/1.1 404")) << resp;

  const auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/api/servers");
  EXPECT_EQ(reqs[0].authority, "x.invalid:8080");
  EXPECT_EQ(reqs[0].target, "http://x.invalid:8080/api/servers?page=2");
  EXPECT_EQ(reqs[0].header("proxy-connection"), "keep-alive");
  EXPECT_EQ(reqs[1].method, "CONNECT");
  EXPECT_EQ(reqs[1].authority, "x.invalid:443");
}

TEST(FakeServiceHarness, HttpsWithSelfSignedCertificate) {
  FakeService svc(FakeService::Transport::Https);
  ASSERT_TRUE(svc.ok()) << svc.error();
  EXPECT_TRUE(svc.baseUrl().starts_with("https://127.0.0.1:"));
  svc.route("GET", "/api/status", {.body = R"({"up":true})"});

  httplib::SSLClient trusting("127.0.0.1", svc.port());
  // The self-signed certificate serves as its own authority, so loading it lets verification stay
  // switched on and succeed.
  trusting.set_ca_cert_path(svc.certificatePath().c_str());
  trusting.enable_server_certificate_verification(true);
  auto r = trusting.Get("/api/status");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->body, R"({"up":true})");

  httplib::SSLClient untrusting("127.0.0.1", svc.port());
  // An empty authority file leaves nothing to verify the certificate against, so the handshake
  // fails. No request is sent, which is why the count below stays at 1.
  untrusting.set_ca_cert_path("/dev/null");
  untrusting.enable_server_certificate_verification(true);
  EXPECT_FALSE(untrusting.Get("/api/status"));
  EXPECT_EQ(svc.requests().size(), 1u);
}

TEST(FakeServiceHarness, SilentServerAndClosedPort) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  {
    Conn c(silent.port());
    EXPECT_EQ(c.connectErrno(), 0);
    c.send("GET /api HTTP/1.1\r\n\r\n");
    std::string got;
    // False means that the connection was still open after 300 ms without data, which sets this
    // server apart from one that closes without answering.
    EXPECT_FALSE(c.readUntilQuietOrClosed(got, 300));
    EXPECT_EQ(got, "");
  }
  // The server takes note of connections and data in its own time, so both are polled. The client
  // is already closed here, so the count covers connections made and not those still open.
  EXPECT_TRUE(eventually([&] { return silent.connections() == 1; }));
  EXPECT_TRUE(eventually([&] { return silent.received() == "GET /api HTTP/1.1\r\n\r\n"; }))
      << silent.received();
  EXPECT_NE(silent.url().find(std::to_string(silent.port())), std::string::npos);

  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  Conn refused(closed.port());
  // A refused connection fails in connect() itself, unlike the silent server, where connecting
  // succeeds and the answer never comes.
  EXPECT_EQ(refused.connectErrno(), ECONNREFUSED);
}

}  // namespace
}  // namespace tovran::e2e
