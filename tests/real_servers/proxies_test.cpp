// Proxies from the environment, through real ones: tinyproxy (no
// authentication) and squid (basic authentication). Each row sets the
// variables a user would, runs the program and then curl with the same
// environment, and reads the route each took from the servers' logs:
// nginx's Via header for plain requests, the proxies' CONNECT lines for
// https. The route is curl's; a proxy's 407 is a failed call named as
// such, where curl hands back the proxy's page; Proxy-Authorization never
// reaches the service, Authorization does.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "expected/common.hpp"
#include "lab.hpp"

namespace tovran::real {
namespace {

enum class Route { Direct, Tinyproxy, Squid, Nowhere };

std::string nameOf(Route r) {
  switch (r) {
    case Route::Direct:
      return "direct";
    case Route::Tinyproxy:
      return "tinyproxy";
    case Route::Squid:
      return "squid";
    case Route::Nowhere:
      return "nowhere";
  }
  return "?";
}

struct Row {
  std::string name;
  Command command;
  bool https;
  Env env;
  Route route;
  // The call fails with the proxy's 407 named.
  bool proxyRefuses = false;
  bool ipv6 = false;
};

const std::string k407 = "proxy authentication required (status 407)";

std::vector<Row> rows(const Lab& lab) {
  const std::string tiny = lab.tinyproxy().url();
  const std::string squid = lab.squid().url();
  const std::string signedIn = lab.squid().url(kProxyUser + ":" + kProxyPasswordInUrl);
  const std::string wrong = lab.squid().url(kProxyUser + ":wrong");
  const Command servers = Command::Servers, status = Command::Status;
  return {
      {"http_proxy", servers, false, {{"http_proxy", tiny}}, Route::Tinyproxy},
      {"HTTP_PROXY in capitals is not read", servers, false, {{"HTTP_PROXY", tiny}}, Route::Direct},
      {"http_proxy is not for https", servers, true, {{"http_proxy", tiny}}, Route::Direct},
      {"https_proxy", servers, true, {{"https_proxy", tiny}}, Route::Tinyproxy},
      {"HTTPS_PROXY", servers, true, {{"HTTPS_PROXY", tiny}}, Route::Tinyproxy},
      {"https_proxy is not for http", servers, false, {{"https_proxy", tiny}}, Route::Direct},
      {"ALL_PROXY for http", servers, false, {{"ALL_PROXY", tiny}}, Route::Tinyproxy},
      {"all_proxy for https", servers, true, {{"all_proxy", tiny}}, Route::Tinyproxy},
      {"no_proxy names the host",
       servers,
       false,
       {{"http_proxy", tiny}, {"no_proxy", "127.0.0.1"}},
       Route::Direct},
      {"NO_PROXY in capitals",
       servers,
       true,
       {{"https_proxy", tiny}, {"NO_PROXY", "127.0.0.1"}},
       Route::Direct},
      {"no_proxy=*", servers, false, {{"ALL_PROXY", tiny}, {"no_proxy", "*"}}, Route::Direct},
      {"no_proxy names another host",
       servers,
       false,
       {{"http_proxy", tiny}, {"no_proxy", "localhost,example.test"}},
       Route::Tinyproxy},
      {"no_proxy as a network",
       servers,
       false,
       {{"http_proxy", tiny}, {"no_proxy", "127.0.0.0/8"}},
       Route::Direct},
      {"IPv6 through the proxy",
       servers,
       false,
       {{"http_proxy", tiny}},
       Route::Tinyproxy,
       false,
       true},
      {"no_proxy names ::1",
       servers,
       false,
       {{"http_proxy", tiny}, {"no_proxy", "::1"}},
       Route::Direct,
       false,
       true},
      {"squid with the percent-encoded password",
       status,
       false,
       {{"http_proxy", signedIn}},
       Route::Squid},
      {"squid with the password, CONNECT", status, true, {{"https_proxy", signedIn}}, Route::Squid},
      {"the proxy's password stays out of a request that bypasses it",
       status,
       false,
       {{"http_proxy", signedIn}, {"no_proxy", "127.0.0.1"}},
       Route::Direct},
      {"squid without a password: a 407 named, where curl returns the page",
       status,
       false,
       {{"http_proxy", squid}},
       Route::Nowhere,
       true},
      {"squid with a wrong password: a 407 named, where curl returns the page",
       status,
       false,
       {{"http_proxy", wrong}},
       Route::Nowhere,
       true},
      {"squid without a password, CONNECT: a 407 named",
       status,
       true,
       {{"https_proxy", squid}},
       Route::Nowhere,
       true},
  };
}

// Polls `count` until it reaches `atLeast` or `limitMs` have passed; the
// proxies write a line when a tunnel closes, a moment after the client is
// done (longer on a loaded machine). Only a failing check waits the whole
// limit.
int waitForCount(const std::function<int()>& count, int atLeast, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int n = count();
  while (n < atLeast && std::chrono::steady_clock::now() < deadline) {
    ::poll(nullptr, 0, 20);
    n = count();
  }
  return n;
}

class RouteWatch {
 public:
  // Waits for a log line at most `limitMs`: the harness's limit for the
  // run that writes it.
  RouteWatch(const Lab& lab, std::string uri, std::string target, int limitMs)
      : lab_(lab), uri_(std::move(uri)), target_(std::move(target)), limitMs_(limitMs) {
    tiny_ = tinyConnects();
    squid_ = squidConnects();
  }
  // The route of the last request to the row's URI, made by the program
  // (no User-Agent) or by curl; `expected` only says which log lines to
  // wait for.
  Route routeOf(bool https, bool curl, Route expected) {
    const auto mine = [&](const LoggedRequest& r) {
      return r.uri == uri_ && r.userAgent.starts_with("curl/") == curl;
    };
    const std::vector<LoggedRequest> seen =
        lab_.nginx().requestsWhere(mine, 1, expected == Route::Nowhere ? 300 : limitMs_);
    if (seen.empty()) return Route::Nowhere;
    const LoggedRequest& r = seen.back();
    EXPECT_EQ(r.proxyAuthorization, "") << "Proxy-Authorization reached the service";
    if (!https) {
      if (r.via.find("tinyproxy") != std::string::npos) return Route::Tinyproxy;
      if (r.via.find("squid") != std::string::npos) return Route::Squid;
      return r.via.empty() ? Route::Direct : Route::Nowhere;
    }
    const int tiny = waitForCount([this] { return tinyConnects(); },
                                  tiny_ + (expected == Route::Tinyproxy ? 1 : 0), limitMs_);
    const int squid = waitForCount([this] { return squidConnects(); },
                                   squid_ + (expected == Route::Squid ? 1 : 0), limitMs_);
    const Route route = tiny > tiny_     ? Route::Tinyproxy
                        : squid > squid_ ? Route::Squid
                                         : Route::Direct;
    tiny_ = tiny;
    squid_ = squid;
    return route;
  }

 private:
  int tinyConnects() const { return connectsTo(lab_.tinyproxy().log(), target_); }
  int squidConnects() const { return connectsTo(lab_.squid().accessLog(), target_); }

  const Lab& lab_;
  std::string uri_, target_;
  int limitMs_;
  int tiny_ = 0, squid_ = 0;
};

void checkRow(const Lab& lab, const Row& row, std::size_t index) {
  const std::string path = "/landed/proxy-" + std::to_string(index) + "/api";
  const int port = row.https ? lab.nginx().ports().tls13 : lab.nginx().ports().plain;
  const std::string api = row.https  ? lab.tls13(path)
                          : row.ipv6 ? lab.plainIpv6(path)
                                     : lab.plain(path);
  Env env = row.env;
  env["SSL_CERT_FILE"] = lab.certificates().authority();
  const ProgramCase c{row.command, api, env};
  RouteWatch watch(lab, path + e2e::pathOf(row.command), "127.0.0.1:" + std::to_string(port),
                   e2e::runLimitOf(row.command));

  const std::vector<ProgramRun> runs = runPrograms({c});
  const ProgramRun& run = runs[0];
  expectCleanEnd(run);
  EXPECT_EQ(nameOf(watch.routeOf(row.https, false, row.route)), nameOf(row.route));
  if (row.proxyRefuses) {
    e2e::expectNoResponse(row.command, api, run.timed, k407);
    EXPECT_TRUE(run.out().ends_with(k407 + "\n")) << run.out();
  } else {
    EXPECT_EQ(run.out(), demoAnswer(row.command, api, run.sandbox->home()));
  }

  const CurlRun curl = runCurl(c);
  EXPECT_EQ(nameOf(watch.routeOf(row.https, true, row.route)), nameOf(row.route)) << "curl's route";
  if (row.proxyRefuses) {
    // curl gives back the proxy's own page for a request, and fails a
    // tunnel.
    if (row.https) {
      EXPECT_NE(curl.exitStatus, 0);
    } else {
      EXPECT_EQ(curl.exitStatus, 0) << curl.error;
      EXPECT_EQ(curl.httpCode, "407");
    }
  } else {
    EXPECT_EQ(curl.exitStatus, 0) << curl.error;
    EXPECT_EQ(curl.httpCode, "200");
  }
  // The token went along with status, whatever the route.
  if (row.command == Command::Status && !row.proxyRefuses) {
    const auto program = fromProgram(lab.nginx().requestsWhere(
        [&](const LoggedRequest& r) { return r.uri == path + e2e::pathOf(row.command); }));
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(program[0].authorization, "Bearer " + kDemoToken);
  }
}

TEST(RealProxies, RoutesAsCurlTakesThemAndProxyAuthentication) {
  const Lab lab(Lab::Proxies::Started);
  ASSERT_EQ(lab.error(), "");
  const std::vector<Row> table = rows(lab);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    checkRow(lab, table[i], i);
  }
  // squid saw the account by name, and the refused requests as refused.
  const std::string squidLog = lab.squid().accessLog();
  EXPECT_NE(squidLog.find(" " + kProxyUser + " "), std::string::npos) << squidLog;
  EXPECT_NE(squidLog.find("TCP_DENIED/407"), std::string::npos) << squidLog;
}

}  // namespace
}  // namespace tovran::real
