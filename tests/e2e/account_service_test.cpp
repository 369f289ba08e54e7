// The one HTTP path to the account service, seen from outside: compressed
// bodies, bodies cut short or stalled, TLS verification, schemes other
// than http and https, proxies from the environment, and what goes on the
// wire (redirects have a table of their own in redirect_test.cpp). Mostly
// through `servers`, whose output tells the three outcomes apart (no
// response: warning and built-in table; a response without a usable list:
// built-in table alone; a list: service table); `status` and `login` where
// a token, a POST or the error text is needed.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected_screens.hpp"
#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {

namespace {

// A profile answer, and the report that shows it arrived.
const std::string kProfileBody =
    R"({"user":{"name":"Ada","email":"ada@example.org","plan":"pro",)"
    R"("plan_expires_at":"2030-01-01","max_devices":5,"remaining_days":30,)"
    R"("effective_status":"active","active_sessions_count":1,)"
    R"("plan_details":{"name":"Pro","speed_mbps":1000}}})";
const ProfileShown kProfileShown = {
    "Ada", "ada@example.org", "Pro", "PRO", kActiveLabel, "2030-01-01", "30", "5", "1", "1000"};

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

class AccountService : public E2eTest {
 protected:
  RunResult servers(const std::string& apiBase, const Env& env = {}) const {
    return runClean({"--api", apiBase, "servers"}, env);
  }
  RunResult status(const std::string& apiBase) const {
    return runClean({"--api", apiBase, "status"});
  }
};

// ------------------------------------------------------------ compression

TEST_F(AccountService, GzipBodyIsAskedForAndDecoded) {
  service_.route("GET", "/api/servers", {.body = twoServersBody(), .gzip = true});
  const RunResult r = servers(service_.baseUrl());
  EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
  const std::vector<RecordedRequest> all = service_.requests();
  ASSERT_EQ(all.size(), 1u);
  const std::optional<std::string> accepted = all[0].header("Accept-Encoding");
  ASSERT_TRUE(accepted.has_value());
  EXPECT_NE(accepted->find("gzip"), std::string::npos) << *accepted;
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
    EXPECT_EQ(r.out, c.serviceTable ? twoServersOutput(service_.baseUrl())
                                    : serversOutputWithoutList(service_.baseUrl()));
  }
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
    EXPECT_EQ(r.out, serversOutputWithoutResponse(base));
  }

  putToken("tok");
  RunResult r = status("file:///etc/passwd");
  expectLastLine(r.out, kBanner + statusQuery("file:///etc/passwd"),
                 statusNoResponse("file:///etc/passwd"));

  r = runClean({"--api", ftpBase, "--email", "ada@example.org", "--pass", "pw", "login"});
  expectLastLine(r.out, kBanner + authenticating(ftpBase), loginNoResponse(ftpBase));

  EXPECT_EQ(silent.connections(), 0u);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AccountService, ErrorTextNamesTheMethodAndTheQuotedUrl) {
  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  const std::string hostPort = "127.0.0.1:" + std::to_string(closed.port());
  putToken("tok");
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
    const std::string shownBase = c.apiBase == "/" ? "" : c.apiBase;
    expectLastLine(r.out, kBanner + statusQuery(shownBase), kFailedToReach + c.errorPrefix);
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
      {"http_proxy, loopback not bypassed",
       {{"http_proxy", proxy}},
       closed.url(),
       Outcome::ViaProxy},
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
      {"HTTP_PROXY in capitals is not read",
       {{"HTTP_PROXY", proxy}},
       closed.url(),
       Outcome::Direct},
      {"https_proxy tunnels", {{"https_proxy", proxy}}, secureBase, Outcome::TunnelRefused},
      {"HTTPS_PROXY tunnels", {{"HTTPS_PROXY", proxy}}, secureBase, Outcome::TunnelRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.clearRequests();
    const RunResult r = servers(c.apiBase, c.env);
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

// Each operation's request: its method and path, its body, the headers
// it must carry, and none of the others watched here. Every run is by a
// signed-in user, so a token that is not sent was there to send.
TEST_F(AccountService, EachOperationSendsItsRequestAndNothingMore) {
  const std::vector<std::string> watched = {
      "Authorization", "Content-Type", "Content-Length",    "Accept",
      "User-Agent",    "Expect",       "Transfer-Encoding", "Cookie"};
  // Long enough that an HTTP client would ask for "100 Continue" unless
  // told not to.
  const std::string password(4000, 'p');
  const std::string loginBody = R"({"email":"ada@example.org","password":")" + password + R"("})";
  struct Case {
    std::string operation;
    std::vector<std::string> args;
    Reply reply;
    std::string out;
    std::string method, target, body;
    // The watched headers it carries, with their values.
    std::map<std::string, std::string> carried;
  };
  const std::string api = service_.baseUrl();
  const std::vector<Case> cases = {
      {"server list: a bare GET without the token",
       {"servers"},
       {.body = twoServersBody()},
       twoServersOutput(api),
       "GET",
       "/api/servers",
       "",
       {}},
      {"profile: a GET with only the token",
       {"status"},
       {.body = kProfileBody},
       kBanner + statusQuery(api) + statusReport(kProfileShown, false),
       "GET",
       "/api/user/profile",
       "",
       {{"Authorization", "Bearer tok-123"}}},
      {"login: one JSON body with its length, no token",
       {"--email", "ada@example.org", "--pass", password, "login"},
       {.status = 401, .body = R"({"error":"nope"})"},
       kBanner + authenticating(api) + kAuthFailed + "nope\n",
       "POST",
       "/api/auth/login",
       loginBody,
       {{"Content-Length", std::to_string(loginBody.size())},
        {"Content-Type", "application/json"}}},
  };
  putToken("tok-123");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    service_.clearRequests();
    service_.route(c.method, c.target, c.reply);
    std::vector<std::string> args = {"--api", api};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runClean(args);
    EXPECT_EQ(r.out, c.out);

    const std::vector<RecordedRequest> all = service_.requests();
    ASSERT_EQ(all.size(), 1u);
    const RecordedRequest& q = all[0];
    EXPECT_EQ(q.method, c.method);
    EXPECT_EQ(q.target, c.target);
    EXPECT_EQ(q.authority, "");
    EXPECT_EQ(q.body, c.body);
    EXPECT_EQ(q.header("Host"), "127.0.0.1:" + std::to_string(service_.port()));
    for (const std::string& name : watched) {
      const auto carried = c.carried.find(name);
      EXPECT_EQ(q.header(name),
                carried == c.carried.end() ? std::nullopt : std::optional(carried->second))
          << name;
    }
  }
}

}  // namespace
}  // namespace tovran::e2e
