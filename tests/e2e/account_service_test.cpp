// The one HTTP path to the account service, seen from outside: compressed
// bodies, redirects and their limit, bodies cut short or stalled, TLS
// verification, schemes other than http and https, proxies from the
// environment, where the token may travel, and what goes on the wire.
// Mostly through `servers`, whose output tells the three outcomes apart
// (no response: warning and built-in table; a response without a usable
// list: built-in table alone; a list: service table); `status` and `login`
// where a token, a POST or the error text is needed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "expected_text.hpp"
#include "fake_service.hpp"
#include "expect_clean_exit.hpp"
#include "harness.hpp"
#include "server_list_text.hpp"

namespace tovran::e2e {

namespace {

const std::string kFailedToReach = "\xE2\x9D\x8C Failed to reach API: ";
const std::string kConnectionFailure = "\xE2\x9D\x8C Connection failure: ";

// A profile answer, and the report line that shows it arrived.
const std::string kProfileBody =
    R"({"user":{"name":"Ada","email":"ada@example.org","plan":"pro",)"
    R"("plan_expires_at":"2030-01-01","max_devices":5,"remaining_days":30,)"
    R"("effective_status":"active","active_sessions_count":1,)"
    R"("plan_details":{"name":"Pro","speed_mbps":1000}}})";
const std::string kAccountLine = "\xF0\x9F\x91\xA4 USER ACCOUNT:        Ada <ada@example.org>\n";

std::string statusQueryLine(const std::string& apiBase) {
  return "\xF0\x9F\x93\xA1 Querying profile and subscription status from " + apiBase +
         "/user/profile ...\n\n";
}

std::string loginQueryLine(const std::string& apiBase) {
  return "\nAuthenticating credentials against " + apiBase + "/auth/login ...\n";
}

// `out` is `head`, then one line that begins with `linePrefix` and ends the
// output; nothing of /etc/passwd shows.
void expectLastLine(const std::string& out, const std::string& head,
                    const std::string& linePrefix) {
  const std::string expected = head + linePrefix;
  ASSERT_EQ(out.substr(0, expected.size()), expected);
  const std::string rest = out.substr(expected.size());
  EXPECT_TRUE(rest.ends_with("\n")) << rest;
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
  EXPECT_EQ(out.find("root:"), std::string::npos);
}

class AccountService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok()) << service_.error();
    ASSERT_FALSE(sandbox_.home().empty());
  }

  RunResult run(std::vector<std::string> args,
                std::map<std::string, std::optional<std::string>> env = {}) const {
    RunOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    return sandbox_.run(options);
  }
  RunResult servers(const std::string& apiBase,
                    std::map<std::string, std::optional<std::string>> env = {}) const {
    return run({"--api", apiBase, "servers"}, std::move(env));
  }
  RunResult status(const std::string& apiBase) const { return run({"--api", apiBase, "status"}); }

  // A signed-in user: the session file holds only a token.
  void writeSession(const std::string& token) const {
    const std::filesystem::path dir = std::filesystem::path(sandbox_.home()) / ".tovrane";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "session.json") << R"({"accessToken":")" + token + R"("})";
  }

  FakeService service_;
  Sandbox sandbox_;
};

// ------------------------------------------------------------ compression

TEST_F(AccountService, GzipBodyIsAskedForAndDecoded) {
  service_.route("GET", "/api/servers", {.body = twoServersBody(), .gzip = true});
  const RunResult r = servers(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
  const std::vector<RecordedRequest> all = service_.requests();
  ASSERT_EQ(all.size(), 1u);
  const std::optional<std::string> accepted = all[0].header("Accept-Encoding");
  ASSERT_TRUE(accepted.has_value());
  EXPECT_NE(accepted->find("gzip"), std::string::npos) << *accepted;
}

// ------------------------------------------------------------ redirects

TEST_F(AccountService, RedirectsAreFollowedToTheAnswer) {
  // A relative and an absolute Location; the first hop sets a cookie, which
  // a client of its own for each call does not keep.
  service_.route("GET", "/api/servers",
                 {.headers = {{"Set-Cookie", "hop=1; Path=/"}}, .redirectTo = "/hop/1"});
  service_.route("GET", "/hop/1", {.redirectTo = service_.url("/hop/2")});
  service_.route("GET", "/hop/2", {.body = twoServersBody()});
  const RunResult r = servers(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
  std::vector<std::string> paths;
  for (const RecordedRequest& q : service_.requests()) {
    paths.push_back(q.method + " " + q.path);
    EXPECT_EQ(q.header("Cookie"), std::nullopt) << q.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"GET /api/servers", "GET /hop/1", "GET /hop/2"}));
}

TEST_F(AccountService, EveryRedirectStatusIsFollowed) {
  service_.route("GET", "/moved", {.body = twoServersBody()});
  for (const int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    service_.clearRequests();
    service_.route("GET", "/api/servers", {.status = code, .redirectTo = "/moved"});
    const RunResult r = servers(service_.baseUrl());
    expectCleanExit(r);
    EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
    EXPECT_EQ(service_.requestsTo("GET", "/moved").size(), 1u);
  }
}

TEST_F(AccountService, TenRedirectsAreFollowedAndAnEleventhIsNoResponse) {
  // /api/servers -> /hop/1 -> ... -> /hop/N, each a redirect, then /hop/N
  // answers with the list.
  const auto chain = [this](int redirects) {
    service_.clearRequests();
    service_.route("GET", "/api/servers", {.redirectTo = "/hop/1"});
    for (int i = 1; i < redirects; ++i) {
      service_.route("GET", "/hop/" + std::to_string(i),
                     {.redirectTo = "/hop/" + std::to_string(i + 1)});
    }
    service_.route("GET", "/hop/" + std::to_string(redirects), {.body = twoServersBody()});
  };

  chain(10);
  RunResult r = servers(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
  EXPECT_EQ(service_.requests().size(), 11u);

  chain(11);
  r = servers(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_EQ(r.out, serversOutputWithoutResponse(service_.baseUrl()));
  EXPECT_EQ(service_.requests().size(), 11u);
  EXPECT_TRUE(service_.requestsTo("GET", "/hop/11").empty());

  // A redirect to itself ends the same way.
  service_.clearRequests();
  service_.route("GET", "/api/servers", {.redirectTo = "/api/servers"});
  r = servers(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_EQ(r.out, serversOutputWithoutResponse(service_.baseUrl()));
  EXPECT_EQ(service_.requests().size(), 11u);
}

TEST_F(AccountService, AuthorizationStaysWithTheHostThatWasAsked) {
  FakeService other;
  ASSERT_TRUE(other.ok()) << other.error();
  writeSession("tok");
  const std::string port = std::to_string(service_.port());
  struct Case {
    std::string what;
    std::string location;
    FakeService* target;
    bool keepsToken;
  };
  const std::vector<Case> cases = {
      {"relative, same host", "/api/user/moved", &service_, true},
      {"absolute, same origin", service_.url("/api/user/moved"), &service_, true},
      {"same address, another port", other.url("/api/user/moved"), &other, false},
      {"same port, another host name", "http://localhost:" + port + "/api/user/moved", &service_,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.clearRequests();
    other.clearRequests();
    service_.route("GET", "/api/user/profile", {.redirectTo = c.location});
    c.target->route("GET", "/api/user/moved", {.body = kProfileBody});

    const RunResult r = status(service_.baseUrl());
    expectCleanExit(r);
    EXPECT_TRUE(r.out.starts_with(kBanner + statusQueryLine(service_.baseUrl()) +
                                  std::string(68, '-') + "\n" + kAccountLine))
        << r.out;

    const std::vector<RecordedRequest> asked = service_.requestsTo("GET", "/api/user/profile");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer tok");
    const std::vector<RecordedRequest> moved = c.target->requestsTo("GET", "/api/user/moved");
    ASSERT_EQ(moved.size(), 1u);
    if (c.keepsToken) {
      EXPECT_EQ(moved[0].header("Authorization"), "Bearer tok");
    } else {
      EXPECT_EQ(moved[0].header("Authorization"), std::nullopt);
    }
  }
}

TEST_F(AccountService, RedirectedLoginKeepsItsBodyOnlyFor307And308) {
  const std::string email = "ada@example.org";
  const std::string body = R"({"email":"ada@example.org","password":"pw"})";
  const Reply refused{.status = 401, .body = R"({"error":"nope"})"};
  service_.route("POST", "/api/auth/again", refused);
  service_.route("GET", "/api/auth/again", refused);
  struct Case {
    int code;
    std::string method;
    std::string body;
  };
  const std::vector<Case> cases = {
      {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", body}, {308, "POST", body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    service_.clearRequests();
    service_.route("POST", "/api/auth/login", {.status = c.code, .redirectTo = "/api/auth/again"});
    const RunResult r = run({"--api", service_.baseUrl(), "--email", email, "--pass", "pw", "login"});
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + loginQueryLine(service_.baseUrl()) +
                         "\xE2\x9D\x8C Authentication Failed: nope\n");
    const std::vector<RecordedRequest> all = service_.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].body, body);
    EXPECT_EQ(all[1].method, c.method);
    EXPECT_EQ(all[1].path, "/api/auth/again");
    EXPECT_EQ(all[1].body, c.body);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sandbox_.home()) / ".tovrane" /
                                       "session.json"));
}

// ------------------------------------------------------------ bodies cut short

TEST_F(AccountService, BodyCutShortIsAResponseDecodedAsFarAsItGot) {
  const std::string list = twoServersBody();
  const std::string padded = list + std::string(4096, ' ');
  struct Case {
    std::string what;
    Reply reply;
    bool serviceTable;
  };
  const std::vector<Case> cases = {
      {"cut in the middle of the JSON", {.body = list, .cutAfterBytes = list.size() / 2}, false},
      {"cut before the first byte", {.body = list, .cutAfterBytes = 0}, false},
      {"cut in the white space after a whole document",
       {.body = padded, .cutAfterBytes = list.size() + 10},
       true},
      {"announced as gzip but not compressed",
       {.body = list, .headers = {{"Content-Encoding", "gzip"}}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.route("GET", "/api/servers", c.reply);
    const RunResult r = servers(service_.baseUrl());
    expectCleanExit(r);
    EXPECT_EQ(r.out, c.serviceTable ? twoServersOutput(service_.baseUrl())
                                    : serversOutputWithoutList(service_.baseUrl()));
  }
}

// The one test that waits for the 8-second limit.
TEST_F(AccountService, BodyThatStallsEndsAtTheTimeOutAndIsStillAResponse) {
  // The whole document arrives, then the connection holds the rest of the
  // announced length back: what arrived is decoded.
  const std::string list = twoServersBody();
  service_.route("GET", "/api/servers",
                 {.body = list + std::string(4096, ' '),
                  .cutAfterBytes = list.size() + 1,
                  .stallAfterHeaders = true});
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = servers(service_.baseUrl());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  expectCleanExit(r);
  EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
  EXPECT_GE(elapsed, 7900);
  EXPECT_LT(elapsed, 13000);
}

// ------------------------------------------------------------ TLS

TEST_F(AccountService, CertificatesAreVerifiedAgainstTheTrustStore) {
  FakeService secure(FakeService::Transport::Https);
  ASSERT_TRUE(secure.ok()) << secure.error();
  FakeService stranger(FakeService::Transport::Https);
  ASSERT_TRUE(stranger.ok()) << stranger.error();
  secure.route("GET", "/api/servers", {.body = twoServersBody()});
  struct Case {
    std::string what;
    std::map<std::string, std::optional<std::string>> env;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"system trust store", {}, false},
      {"another self-signed certificate", {{"SSL_CERT_FILE", stranger.certificatePath()}}, false},
      {"a certificate file that does not exist",
       {{"SSL_CERT_FILE", sandbox_.home() + "/missing.pem"}},
       false},
      {"the service's own certificate", {{"SSL_CERT_FILE", secure.certificatePath()}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    secure.clearRequests();
    const RunResult r = servers(secure.baseUrl(), c.env);
    expectCleanExit(r);
    if (c.trusted) {
      EXPECT_EQ(r.out, twoServersOutput(secure.baseUrl()));
      EXPECT_EQ(secure.requests().size(), 1u);
    } else {
      EXPECT_EQ(r.out, serversOutputWithoutResponse(secure.baseUrl()));
      EXPECT_TRUE(secure.requests().empty());
    }
  }
}

// ------------------------------------------------------------ schemes

TEST_F(AccountService, OnlyHttpAndHttpsAreSpoken) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  const std::string ftpBase = "ftp://127.0.0.1:" + std::to_string(silent.port()) + "/api";

  for (const std::string& base :
       {std::string("file:///etc/passwd"), std::string("FILE:///etc/passwd"),
        std::string("file:/etc/passwd"), ftpBase}) {
    SCOPED_TRACE(base);
    const RunResult r = servers(base);
    expectCleanExit(r);
    EXPECT_EQ(r.out, serversOutputWithoutResponse(base));
  }

  writeSession("tok");
  RunResult r = status("file:///etc/passwd");
  expectCleanExit(r);
  expectLastLine(r.out, kBanner + statusQueryLine("file:///etc/passwd"),
                 kFailedToReach + "Get \"file:///etc/passwd/user/profile\": ");

  r = run({"--api", ftpBase, "--email", "ada@example.org", "--pass", "pw", "login"});
  expectCleanExit(r);
  expectLastLine(r.out, kBanner + loginQueryLine(ftpBase),
                 kConnectionFailure + "Post \"" + ftpBase + "/auth/login\": ");

  EXPECT_EQ(silent.connections(), 0u);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AccountService, RedirectToAnotherSchemeIsRefused) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  writeSession("tok");
  for (const std::string& location :
       {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + std::to_string(silent.port()) + "/"}) {
    SCOPED_TRACE(location);
    service_.route("GET", "/api/servers", {.redirectTo = location});
    service_.route("GET", "/api/user/profile", {.redirectTo = location});

    RunResult r = servers(service_.baseUrl());
    expectCleanExit(r);
    EXPECT_EQ(r.out, serversOutputWithoutResponse(service_.baseUrl()));

    r = status(service_.baseUrl());
    expectCleanExit(r);
    expectLastLine(r.out, kBanner + statusQueryLine(service_.baseUrl()), kFailedToReach + "Get \"");
  }
  EXPECT_EQ(silent.connections(), 0u);
}

TEST_F(AccountService, RedirectToAUrlThatDoesNotParseIsAFailedGet) {
  writeSession("tok");
  service_.route("GET", "/api/servers", {.redirectTo = "http://[bad/"});
  service_.route("GET", "/api/user/profile", {.redirectTo = "http://[bad/"});

  RunResult r = servers(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_EQ(r.out, serversOutputWithoutResponse(service_.baseUrl()));

  // The request's own URL parsed: the failure is the GET's, not a parse
  // failure of that URL.
  r = status(service_.baseUrl());
  expectCleanExit(r);
  expectLastLine(r.out, kBanner + statusQueryLine(service_.baseUrl()),
                 kFailedToReach + "Get \"" + service_.url("/api/user/profile") + "\": ");
}

TEST_F(AccountService, ErrorTextNamesTheMethodAndTheQuotedUrl) {
  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  const std::string hostPort = "127.0.0.1:" + std::to_string(closed.port());
  writeSession("tok");
  struct Case {
    std::string apiBase;
    std::string errorPrefix;
  };
  const std::vector<Case> cases = {
      {closed.url(), "Get \"" + closed.url() + "/user/profile\": "},
      // An empty API base: the path alone, which names no scheme.
      {"/", "Get \"/user/profile\": "},
      // A password in the URL is masked.
      {"http://ada:s3cret@" + hostPort + "/api",
       "Get \"http://ada:xxxxx@" + hostPort + "/api/user/profile\": "},
      // A URL that does not parse; control characters are escaped, so the
      // text stays on one line.
      {"http://" + hostPort + "/a\tb", "parse \"http://" + hostPort + "/a\\tb/user/profile\": "},
      {"http://" + hostPort + "/a\nb", "parse \"http://" + hostPort + "/a\\nb/user/profile\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apiBase);
    const RunResult r = status(c.apiBase);
    expectCleanExit(r);
    const std::string shownBase = c.apiBase == "/" ? "" : c.apiBase;
    expectLastLine(r.out, kBanner + statusQueryLine(shownBase), kFailedToReach + c.errorPrefix);
    const std::string failure = r.out.substr(r.out.find(kFailedToReach));
    EXPECT_EQ(failure.find("s3cret"), std::string::npos) << failure;
  }
}

// ------------------------------------------------------------ proxies

TEST_F(AccountService, ProxiesComeFromTheEnvironment) {
  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  const std::string closedAuthority = "127.0.0.1:" + std::to_string(closed.port());
  const std::string secureBase = "https://" + closedAuthority + "/api";
  const std::string proxy = service_.proxyUrl();
  service_.route("GET", "/api/servers", {.body = twoServersBody()});

  enum class Outcome { ViaProxy, Direct, TunnelRefused };
  struct Case {
    std::string what;
    std::map<std::string, std::optional<std::string>> env;
    std::string apiBase;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"http_proxy, a name only the proxy knows",
       {{"http_proxy", proxy}},
       "http://tovrane-test.invalid/api",
       Outcome::ViaProxy},
      {"http_proxy, loopback not bypassed", {{"http_proxy", proxy}}, closed.url(), Outcome::ViaProxy},
      {"all_proxy", {{"all_proxy", proxy}}, closed.url(), Outcome::ViaProxy},
      {"ALL_PROXY", {{"ALL_PROXY", proxy}}, closed.url(), Outcome::ViaProxy},
      {"no_proxy names the host",
       {{"http_proxy", proxy}, {"no_proxy", "127.0.0.1"}},
       closed.url(),
       Outcome::Direct},
      {"NO_PROXY names the host",
       {{"http_proxy", proxy}, {"NO_PROXY", "127.0.0.1"}},
       closed.url(),
       Outcome::Direct},
      {"HTTP_PROXY in capitals is not read", {{"HTTP_PROXY", proxy}}, closed.url(), Outcome::Direct},
      {"https_proxy tunnels", {{"https_proxy", proxy}}, secureBase, Outcome::TunnelRefused},
      {"HTTPS_PROXY tunnels", {{"HTTPS_PROXY", proxy}}, secureBase, Outcome::TunnelRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.clearRequests();
    const RunResult r = servers(c.apiBase, c.env);
    expectCleanExit(r);
    const std::vector<RecordedRequest> all = service_.requests();
    switch (c.outcome) {
      case Outcome::ViaProxy: {
        EXPECT_EQ(r.out, twoServersOutput(c.apiBase));
        ASSERT_EQ(all.size(), 1u);
        // The API base is "http://" + authority + "/api".
        const std::string authority = c.apiBase.substr(7, c.apiBase.size() - 7 - 4);
        EXPECT_EQ(all[0].method, "GET");
        EXPECT_EQ(all[0].authority, authority);
        EXPECT_EQ(all[0].target, "http://" + authority + "/api/servers");
        EXPECT_EQ(all[0].header("Authorization"), std::nullopt);
        break;
      }
      case Outcome::Direct:
        EXPECT_EQ(r.out, serversOutputWithoutResponse(c.apiBase));
        EXPECT_TRUE(all.empty());
        break;
      case Outcome::TunnelRefused:
        // The fake proxy answers CONNECT with 404: no response.
        EXPECT_EQ(r.out, serversOutputWithoutResponse(c.apiBase));
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].method, "CONNECT");
        EXPECT_EQ(all[0].authority, closedAuthority);
        break;
    }
  }
}

// ------------------------------------------------------------ on the wire

TEST_F(AccountService, LoginPostIsOneJsonBodyWithItsLength) {
  // Long enough that an HTTP client would ask for "100 Continue" unless told
  // not to.
  const std::string password(4000, 'p');
  const std::string body = R"({"email":"ada@example.org","password":")" + password + R"("})";
  service_.route("POST", "/api/auth/login", {.status = 401, .body = R"({"error":"nope"})"});
  writeSession("tok");  // login sends no token, signed in or not

  const RunResult r =
      run({"--api", service_.baseUrl(), "--email", "ada@example.org", "--pass", password, "login"});
  expectCleanExit(r);
  EXPECT_EQ(r.out, kBanner + loginQueryLine(service_.baseUrl()) +
                       "\xE2\x9D\x8C Authentication Failed: nope\n");

  const std::vector<RecordedRequest> all = service_.requests();
  ASSERT_EQ(all.size(), 1u);
  const RecordedRequest& q = all[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.target, "/api/auth/login");
  EXPECT_EQ(q.body, body);
  EXPECT_EQ(q.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(q.header("Content-Type"), "application/json");
  for (const char* absent :
       {"Expect", "Transfer-Encoding", "Authorization", "Accept", "User-Agent", "Cookie"}) {
    EXPECT_EQ(q.header(absent), std::nullopt) << absent;
  }
}

TEST_F(AccountService, ProfileRequestCarriesOnlyTheToken) {
  writeSession("tok-123");
  service_.route("GET", "/api/user/profile", {.body = kProfileBody});
  const RunResult r = status(service_.baseUrl());
  expectCleanExit(r);
  EXPECT_NE(r.out.find(kAccountLine), std::string::npos) << r.out;

  const std::vector<RecordedRequest> all = service_.requests();
  ASSERT_EQ(all.size(), 1u);
  const RecordedRequest& q = all[0];
  EXPECT_EQ(q.method, "GET");
  EXPECT_EQ(q.target, "/api/user/profile");
  EXPECT_EQ(q.body, "");
  EXPECT_EQ(q.header("Authorization"), "Bearer tok-123");
  for (const char* absent :
       {"Content-Type", "Content-Length", "Accept", "User-Agent", "Expect", "Cookie"}) {
    EXPECT_EQ(q.header(absent), std::nullopt) << absent;
  }
}

}  // namespace
}  // namespace tovran::e2e
