// The one HTTP path to the account service, seen from outside: compressed
// bodies, bodies cut short (every way of falling short, for every command,
// is in short_answers_test.cpp), TLS verification, schemes other
// than http and https, proxies from the environment, and what goes on the
// wire (redirects have a table of their own in redirect_test.cpp). Mostly
// through `servers`, whose output tells the three outcomes apart (no
// response: warning and built-in table; a response without a usable list:
// built-in table alone; a list: service table); `status` and `login` where
// a token, a POST or the error text is needed.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/servers.hpp"
#include "expected/status.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"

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
const std::string kAccountLine = "\xF0\x9F\x91\xA4 USER ACCOUNT:        Ada <ada@example.org>\n";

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

// The four commands that call the service, each with its arguments after
// --api BASE, and what it prints when its call got no response with this
// error text (`Op "URL": cause`; servers prints none).
struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  std::string path;
  std::string op;
};
const std::vector<CommandCase> kCommandCases = {
    {"servers", {"servers"}, "/servers", "Get"},
    {"status", {"status"}, "/user/profile", "Get"},
    {"login", {"--email", "ada@example.org", "--pass", "pw", "login"}, "/auth/login", "Post"},
    {"connect", {"connect"}, "/vpn/session", "Post"},
};

std::string outputWithoutResponse(const CommandCase& c, const std::string& apiBase,
                                  const std::string& errorText) {
  if (c.name == "servers") return serversOutputWithoutResponse(apiBase);
  if (c.name == "status") return kBanner + statusQuery(apiBase) + kFailedToReach + errorText + "\n";
  if (c.name == "login") {
    return kBanner + authenticating(apiBase) + kConnectionFailure + errorText + "\n";
  }
  return kBanner + announcement("in-mum-01", "WIREGUARD") + connectFailure(errorText);
}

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

// A body that stops short of its declared length, even after a whole
// document, or that is not the gzip it is announced as, is no answer: the
// call failed, and nothing of it is read.
TEST_F(AccountService, BodyCutShortIsACallThatFailed) {
  const std::string list = twoServersBody();
  const std::string padded = list + std::string(4096, ' ');
  struct Case {
    std::string what;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"cut in the middle of the JSON", {.body = list, .cutAfterBytes = list.size() / 2}},
      {"cut before the first byte", {.body = list, .cutAfterBytes = 0}},
      {"cut in the white space after a whole document",
       {.body = padded, .cutAfterBytes = list.size() + 10}},
      {"announced as gzip but not compressed",
       {.body = list, .headers = {{"Content-Encoding", "gzip"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.route("GET", "/api/servers", c.reply);
    const RunResult r = servers(service_.baseUrl());
    EXPECT_EQ(r.out, serversOutputWithoutResponse(service_.baseUrl()));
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

// SSL_CERT_FILE and SSL_CERT_DIR each replace only their own default, and
// set together both apply: one service's certificate is in the bundle
// file, the other's only in the hashed directory.
TEST_F(AccountService, CertificateFileAndDirectoryEachAddTheirOwn) {
  FakeService inBundle(FakeService::Transport::Https);
  ASSERT_TRUE(inBundle.ok()) << inBundle.error();
  FakeService inDirectory(FakeService::Transport::Https);
  ASSERT_TRUE(inDirectory.ok()) << inDirectory.error();
  TempDir certs;
  const std::string bundle = certs.file("bundle.pem");
  const std::string directory = certs.file("hashed");
  std::filesystem::create_directory(directory);
  std::filesystem::copy_file(inBundle.certificatePath(), bundle);
  std::filesystem::copy_file(inDirectory.certificatePath(), directory + "/service.pem");
  RunOptions rehash;
  rehash.program = "/usr/bin/env";
  rehash.args = {"openssl", "rehash", directory};
  ASSERT_EQ(e2e::run(rehash).exitStatus, 0);
  for (FakeService* s : {&inBundle, &inDirectory}) {
    s->route("GET", "/api/servers", {.body = twoServersBody()});
  }

  struct Case {
    std::string what;
    Env env;
    bool bundleTrusted, directoryTrusted;
  };
  const std::vector<Case> cases = {
      {"the file alone", {{"SSL_CERT_FILE", bundle}}, true, false},
      {"the directory alone", {{"SSL_CERT_DIR", directory}}, false, true},
      {"both", {{"SSL_CERT_FILE", bundle}, {"SSL_CERT_DIR", directory}}, true, true},
  };
  for (const Case& c : cases) {
    for (const FakeService* s : {&inBundle, &inDirectory}) {
      const bool trusted = s == &inBundle ? c.bundleTrusted : c.directoryTrusted;
      SCOPED_TRACE(c.what + (s == &inBundle ? ", the service in the bundle"
                                            : ", the service in the directory"));
      const RunResult r = servers(s->baseUrl(), c.env);
      EXPECT_EQ(r.out, trusted ? twoServersOutput(s->baseUrl())
                               : serversOutputWithoutResponse(s->baseUrl()));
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
      // An empty API base: the path alone, which names no scheme and so
      // is no URL.
      {"/", "parse \"/user/profile\": "},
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

// An API base without its scheme is no URL, whether what stands before
// its first colon could be a scheme's name or not: every command names it
// `parse`, with libcurl's reading as the cause, and nothing is sent.
TEST_F(AccountService, UrlThatDoesNotParseIsNamedSoByEveryCommand) {
  putToken("tok");
  const std::string hostPort = "127.0.0.1:" + std::to_string(service_.port());
  struct Base {
    std::string apiBase;
    std::string op;  // empty: the command's method
    std::string cause;
  };
  const std::vector<Base> bases = {
      {hostPort + "/api", "parse", "Unsupported number of slashes following scheme"},
      {"localhost:" + std::to_string(service_.port()) + "/api", "parse",
       "Unsupported number of slashes following scheme"},
  };
  for (const Base& b : bases) {
    for (const CommandCase& c : kCommandCases) {
      SCOPED_TRACE(b.apiBase + " / " + c.name);
      std::vector<std::string> args = {"--api", b.apiBase};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = runClean(args);
      const std::string op = b.op.empty() ? c.op : b.op;
      EXPECT_EQ(r.out, outputWithoutResponse(c, b.apiBase,
                                             op + " \"" + b.apiBase + c.path + "\": " + b.cause));
    }
  }
  EXPECT_TRUE(service_.requests().empty());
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

// A proxy that wants a password answers 407, to a plain request and to a
// CONNECT alike. Every command takes it as a call that got no response and
// names the cause; the proxy's page is never shown.
TEST_F(AccountService, ProxyAuthenticationRequiredIsAFailedCall) {
  const std::string page = "<html>Proxy login required</html>";
  RawServer proxy([&page](RawServer::Connection& c) {
    c.send(
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Basic realm=\"office\"\r\n"
        "Content-Type: text/html\r\nContent-Length: " +
        std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  });
  ASSERT_TRUE(proxy.ok());
  putToken("tok");
  struct Way {
    std::string variable;
    std::string apiBase;
    std::string requestLine;  // how the proxy was asked
  };
  const std::vector<Way> ways = {
      {"http_proxy", "http://tovrane-test.invalid/api", "GET http://tovrane-test.invalid/api/"},
      {"https_proxy", "https://tovrane-test.invalid/api", "CONNECT tovrane-test.invalid:443 "},
  };
  for (const Way& w : ways) {
    for (const CommandCase& c : kCommandCases) {
      SCOPED_TRACE(w.variable + " / " + c.name);
      const std::size_t asked = proxy.heads().size();
      std::vector<std::string> args = {"--api", w.apiBase};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = runClean(args, {{w.variable, proxy.url("")}});
      EXPECT_EQ(r.out, outputWithoutResponse(c, w.apiBase,
                                             c.op + " \"" + w.apiBase + c.path +
                                                 "\": proxy authentication required (status 407)"));
      const std::vector<std::string> heads = proxy.heads();
      ASSERT_EQ(heads.size(), asked + 1);
      const std::string expectedLine =
          w.variable == "http_proxy" ? (c.op == "Get" ? "GET " : "POST ") + w.apiBase + c.path + " "
                                     : w.requestLine;
      EXPECT_TRUE(heads.back().starts_with(expectedLine)) << heads.back();
    }
  }
}

// ------------------------------------------------------------ options

// Each option the program relies on, refused by a libcurl that passes all
// else on (option_refusing_libcurl.cpp): the call fails naming the option,
// and nothing is sent.
TEST_F(AccountService, ARefusedOptionFailsTheCallNamingIt) {
  putToken("tok");
  service_.route("GET", "/api/user/profile", {.body = kProfileBody});
  const std::string stand_in = TOVRAN_OPTION_REFUSING_LIBCURL_DIR;
  // Through the stand-in, with nothing refused, the call goes through.
  RunResult r = runClean({"--api", api(), "status"}, {{"LD_LIBRARY_PATH", stand_in}});
  EXPECT_NE(r.out.find(kAccountLine), std::string::npos) << r.out;
  EXPECT_EQ(service_.requests().size(), 1u);

  struct Case {
    CURLoption option;
    std::string name;
  };
  const std::vector<Case> cases = {
      {CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR"},
      {CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION"},
      {CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER"},
      {CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST"},
      {CURLOPT_CAINFO, "CURLOPT_CAINFO"},
      {CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS"},
      {CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER"},
      {CURLOPT_CURLU, "CURLOPT_CURLU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clearRequests();
    r = runClean({"--api", api(), "status"},
                 {{"LD_LIBRARY_PATH", stand_in},
                  {"TOVRAN_TEST_REFUSED_OPTION", std::to_string(static_cast<long>(c.option))}});
    EXPECT_EQ(r.out, kBanner + statusQuery(api()) + kFailedToReach + "Get \"" + api() +
                         "/user/profile\": libcurl refused the option " + c.name +
                         ": An unknown option was passed in to libcurl\n");
    EXPECT_TRUE(service_.requests().empty());
  }
}

}  // namespace
}  // namespace tovran::e2e
