// Outside texts that carry terminal control sequences: on a terminal the
// program shows their control characters as visible escapes, so a hostile
// service (or session file, or command line) cannot set the window title,
// write the clipboard, clear the screen or overwrite lines; through a pipe
// the same bytes arrive exactly as received.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

// An OSC 52 clipboard write ended by BEL, a 7-bit CSI that clears the
// screen, the C1 CSI U+009B and a carriage return, as JSON escapes and as
// the bytes they decode to.
const std::string kHostileJson = R"(A\u001b]52;c;aGk=\u0007B\u001b[2JC\u009b2JD\rE)";
const std::string kHostileBytes =
    "A\x1b]52;c;aGk=\x07"
    "B\x1b[2JC\xc2\x9b"
    "2JD\rE";
const std::string kMasked = "A\\x1b]52;c;aGk=\\x07B\\x1b[2JC\\u009b2JD\\x0dE";

const std::string kToken = "terminal-test-token";

struct Case {
  std::string name;
  std::vector<std::string> args;  // after --api BASE
  std::function<void(FakeService&)> script;
  bool signedIn = false;
  bool waitsForCtrlC = false;
};

std::string profileBody() {
  return R"({"user":{"name":")" + kHostileJson + R"(","email":"e@x.test","plan":")" + kHostileJson +
         R"(","effective_status":")" + kHostileJson + R"(","plan_expires_at":")" + kHostileJson +
         R"(","plan_details":{"name":")" + kHostileJson + R"("}}})";
}

std::vector<Case> cases() {
  return {
      {"login refused with a hostile error",
       {"--email", "a@x.test", "--pass", "pw", "login"},
       [](FakeService& s) {
         s.route("POST", "/api/auth/login", {401, R"({"error":")" + kHostileJson + R"("})"});
       }},
      {"login refused with a hostile raw body",
       {"--email", "a@x.test", "--pass", "pw", "login"},
       [](FakeService& s) {
         s.route("POST", "/api/auth/login", {502, kHostileBytes, "text/html"});
       }},
      {"login accepted with a hostile name and plan",
       {"--email", "a@x.test", "--pass", "pw", "login"},
       [](FakeService& s) {
         s.route("POST", "/api/auth/login",
                 {200, R"({"user":{"name":")" + kHostileJson + R"(","plan":")" + kHostileJson +
                           R"("},"tokens":{"accessToken":"t"}})"});
       }},
      {"status report with hostile profile texts",
       {"status"},
       [](FakeService& s) {
         s.route("GET", "/api/user/profile", {200, profileBody()});
       },
       true},
      {"server list with hostile server texts",
       {"servers"},
       [](FakeService& s) {
         s.route("GET", "/api/servers",
                 {200, R"({"servers":[{"id":")" + kHostileJson + R"(","country":")" + kHostileJson +
                           R"(","city":")" + kHostileJson + R"(","flag":")" + kHostileJson +
                           R"(","host":")" + kHostileJson + R"("}]})"});
       }},
      {"connect denied with a hostile message",
       {"connect"},
       [](FakeService& s) {
         s.route("POST", "/api/vpn/session", {403, R"({"message":")" + kHostileJson + R"("})"});
       }},
      {"connect refused with hostile words",
       {"connect"},
       [](FakeService& s) {
         s.route("POST", "/api/vpn/session", {401, R"({"message":")" + kHostileJson + R"("})"});
       }},
      {"connect report with hostile address and gateway",
       {"connect"},
       [](FakeService& s) {
         s.route("POST", "/api/vpn/session",
                 {200, R"({"clientVirtualIp":")" + kHostileJson + R"(","assignedServer":")" +
                           kHostileJson + R"("})"});
       },
       false,
       true},
      {"connect with a hostile node ID and protocol on the command line",
       {"--proto", kHostileBytes, "connect", kHostileBytes},
       [](FakeService& s) {
         s.route("POST", "/api/vpn/session", {404, ""});
       }},
  };
}

struct Outputs {
  RunResult result;
  std::string shown;  // what the terminal or the pipe received
};

Outputs runCase(const Case& c, bool terminal) {
  FakeService service;
  EXPECT_TRUE(service.ok()) << service.error();
  c.script(service);
  Sandbox sandbox;
  if (c.signedIn) {
    const std::string dir = sandbox.home() + "/.tovrane";
    EXPECT_TRUE(std::filesystem::create_directories(dir));
    writeFile(dir + "/session.json", R"({"accessToken":")" + kToken + R"("})");
  }
  RunOptions options;
  options.args = {"--api", service.baseUrl()};
  options.args.insert(options.args.end(), c.args.begin(), c.args.end());
  options.stdoutIsTerminal = terminal;
  Process p = sandbox.start(options);
  if (c.waitsForCtrlC) {
    const std::string invitation = "Press Ctrl+C";
    EXPECT_TRUE(terminal ? p.readTerminalUntil(invitation, 15000)
                         : p.readStdoutUntil(invitation, 15000));
    p.signal(SIGINT);
  }
  Outputs o{p.wait(20000), {}};
  o.shown = terminal ? o.result.tty : o.result.out;
  return o;
}

TEST(TerminalSafety, OutsideTextsShowTheirControlCharactersOnATerminal) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outputs o = runCase(c, true);
    EXPECT_EQ(o.result.exitStatus, 0);
    EXPECT_EQ(o.result.out, "");  // everything went to the terminal
    const std::string& shown = o.shown;
    EXPECT_NE(shown.find(kMasked), std::string::npos) << shown;
    for (const std::string raw : {"\x1b", "\x07", "\r", "\xc2\x9b"}) {
      EXPECT_EQ(shown.find(raw), std::string::npos) << "a raw control reached the terminal";
    }
    // The program's own lines are untouched: the banner with its shield.
    EXPECT_TRUE(shown.starts_with(kBanner)) << shown;
  }
}

TEST(TerminalSafety, ThroughAPipeTheSameBytesArriveAsReceived) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outputs o = runCase(c, false);
    EXPECT_EQ(o.result.exitStatus, 0);
    EXPECT_NE(o.shown.find(kHostileBytes), std::string::npos) << o.shown;
    EXPECT_EQ(o.shown.find(kMasked), std::string::npos);
  }
}

// Bytes that are not part of UTF-8: a lone 0x9B (the one-byte CSI that
// 8-bit terminals obey), 0xFF and 0xC0, none of which UTF-8 ever holds.
const std::string kStrayBytes =
    "<x \xff \x9b"
    "31mRED \xc0>";
const std::string kStrayMasked = "<x \\xFF \\x9B31mRED \\xC0>";

std::vector<Case> strayByteCases() {
  return {
      {"login refused with a raw body that is not UTF-8",
       {"--email", "a@x.test", "--pass", "pw", "login"},
       [](FakeService& s) {
         s.route("POST", "/api/auth/login", {502, kStrayBytes, "text/html"});
       }},
      {"connect with a node ID that is not UTF-8",
       {"connect", kStrayBytes},
       [](FakeService& s) {
         s.route("POST", "/api/vpn/session", {404, ""});
       }},
  };
}

TEST(TerminalSafety, BytesThatAreNotUtf8AreEscapedOnATerminalOnly) {
  for (const Case& c : strayByteCases()) {
    SCOPED_TRACE(c.name);
    const Outputs onTerminal = runCase(c, true);
    EXPECT_EQ(onTerminal.result.exitStatus, 0);
    EXPECT_NE(onTerminal.shown.find(kStrayMasked), std::string::npos) << onTerminal.shown;
    // 0xFF and 0xC0 never occur in UTF-8, the program's own text included;
    // 0x9B does (in the banner's shield), so it is looked for where it stood.
    for (const std::string raw : {"\xff", "\xc0",
                                  "\x9b"
                                  "31m"}) {
      EXPECT_EQ(onTerminal.shown.find(raw), std::string::npos) << "a raw byte reached the terminal";
    }
    const Outputs throughPipe = runCase(c, false);
    EXPECT_EQ(throughPipe.result.exitStatus, 0);
    EXPECT_NE(throughPipe.shown.find(kStrayBytes), std::string::npos) << throughPipe.shown;
    EXPECT_EQ(throughPipe.shown.find(kStrayMasked), std::string::npos);
  }
}

}  // namespace
}  // namespace tovran::e2e
