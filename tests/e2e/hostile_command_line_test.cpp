// Command lines that are long or malformed: the request body stays valid
// JSON, an API base with a line break is refused before anything is sent,
// and nothing crashes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_runner.hpp"
#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/status.hpp"
#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

// Long arguments and bytes that are not UTF-8 on the command line: the
// request body stays valid JSON (each bad byte as \ufffd), an API base
// with a line break in it is refused before anything is sent, and nothing
// crashes.
TEST(HostileCommandLine, LongAndMalformedArgumentsAreSentSafely) {
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  service.route("POST", "/api/vpn/session", jsonReply(403, R"({"message":"no"})"));
  service.route("POST", "/api/auth/login", jsonReply(401, R"({"error":"denied"})"));
  const std::string api = service.baseUrl();
  const std::string longText(100000, 'n');

  struct NodeCase {
    std::string name;
    std::vector<std::string> args;
    std::string announced;
    std::string body;
  };
  const std::vector<NodeCase> nodeCases = {
      {"a 100000-byte node ID",
       {"connect", longText},
       announcement(longText, "WIREGUARD"),
       R"({"protocol":"wireguard","serverId":")" + longText + "\"}"},
      {"a node ID that is not UTF-8",
       {"connect", "in-\xff\xfe"},
       announcement("in-\xff\xfe", "WIREGUARD"),
       R"({"protocol":"wireguard","serverId":"in-\ufffd\ufffd"})"},
      {"a protocol that is not UTF-8",
       {"--proto", "wire\xffguard", "connect", "in-mum-01"},
       announcement("in-mum-01", "WIRE" + kReplacement + "GUARD"),
       R"({"protocol":"wire\ufffdguard","serverId":"in-mum-01"})"},
      {"a node ID with a line break and quotes",
       {"connect", "in-\r\n\"x\"<y>"},
       announcement("in-\r\n\"x\"<y>", "WIREGUARD"),
       R"({"protocol":"wireguard","serverId":"in-\r\n\"x\"\u003cy\u003e"})"},
  };
  for (const NodeCase& k : nodeCases) {
    SCOPED_TRACE(k.name);
    service.clearRequests();
    Sandbox sandbox;
    RunOptions options;
    options.args = {"--api", api};
    options.args.insert(options.args.end(), k.args.begin(), k.args.end());
    const RunResult r = sandbox.run(options);
    expectCleanExit(r);
    EXPECT_TRUE(r.out == kBanner + k.announced + denial("no")) << r.out.substr(0, 600);
    const auto asked = service.requestsTo("POST", "/api/vpn/session");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].body == k.body) << asked[0].body.substr(0, 600);
  }

  struct LoginCase {
    std::string name;
    std::string email, password;
    std::string body;
  };
  const std::vector<LoginCase> loginCases = {
      {"100000-byte credentials", longText, longText,
       R"({"email":")" + longText + R"(","password":")" + longText + "\"}"},
      {"credentials that are not UTF-8 and hold line breaks", "e\xff@x\r\nX-Evil: 1",
       "p\xc0\n\"w\"", R"({"email":"e\ufffd@x\r\nX-Evil: 1","password":"p\ufffd\n\"w\""})"},
  };
  for (const LoginCase& k : loginCases) {
    SCOPED_TRACE(k.name);
    service.clearRequests();
    Sandbox sandbox;
    RunOptions options;
    options.args = {"--api", api, "--email", k.email, "--pass", k.password, "login"};
    const RunResult r = sandbox.run(options);
    expectCleanExit(r);
    EXPECT_TRUE(r.out == kBanner + authenticating(api) + kAuthFailed + "denied\n")
        << r.out.substr(0, 600);
    const auto asked = service.requestsTo("POST", "/api/auth/login");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].body == k.body) << asked[0].body.substr(0, 600);
  }

  // An API base with a line break makes no URL: the call fails before
  // anything is sent. The URL is quoted with its control characters
  // escaped; the cause is libcurl's.
  const std::string badApi = api + "\r\nX-Evil: 1";
  const std::string quoted = api + "\\r\\nX-Evil: 1";
  for (const Command c : {Command::Status, Command::Connect}) {
    SCOPED_TRACE("an API base with a line break / " + nameOf(c));
    service.clearRequests();
    Sandbox sandbox;
    const Timed timed = runCommand(c, badApi, sandbox.home());
    expectHealthyEnd("line break in the API base", c, timed);
    const std::string head =
        c == Command::Status ? kBanner + statusQuery(badApi) + kCross +
                                   " Failed to reach API: parse \"" + quoted + "/user/profile\": "
                             : kBanner + announcement(kNode, "WIREGUARD") + "\n" + kCross +
                                   " CONNECTION FAILED: parse \"" + quoted + "/vpn/session\": ";
    const std::string& out = timed.result.out;
    EXPECT_TRUE(out.starts_with(head)) << out;
    EXPECT_EQ(out.find('\n', head.size()), out.size() - 1) << out;
    EXPECT_TRUE(service.requests().empty());
  }
}

}  // namespace
}  // namespace tovran::e2e
