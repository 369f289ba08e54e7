// Each command through each way nginx can carry its answer: plain HTTP/1.1
// on IPv4 and IPv6, TLS 1.2 and 1.3 with HTTP/2, gzip and chunked. The
// demo service answers behind nginx; the program shows its answer in
// full, nginx's log shows the transport was the one named, and the request
// the program sent is the one curl sends for the same call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/servers.hpp"
#include "expected/status.hpp"
#include "lab.hpp"

namespace tovran::real {
namespace {

using e2e::kAllCommands;
using e2e::nameOf;

// The path of an absolute URL (after its authority).
std::string pathPart(const std::string& url) {
  return url.substr(url.find('/', url.find("//") + 2));
}

struct Transport {
  std::string name;
  std::string api;
  int port;
  Env env;
  // What nginx logged about the program's one request.
  std::function<void(const LoggedRequest&)> check;
};

void expectSameRequest(const LoggedRequest& program, const LoggedRequest& curl) {
  EXPECT_EQ(program.method, curl.method);
  EXPECT_EQ(program.uri, curl.uri);
  EXPECT_EQ(program.authorization, curl.authorization);
  EXPECT_EQ(program.proxyAuthorization, "");
  EXPECT_EQ(program.contentType, curl.contentType);
  EXPECT_EQ(program.contentLength, curl.contentLength);
  EXPECT_EQ(program.body, curl.body);
  EXPECT_EQ(program.status, curl.status);
}

void checkRun(const Lab& lab, const Transport& t, const ProgramCase& c, const ProgramRun& run,
              const CurlRun& curl) {
  expectCleanEnd(run);
  EXPECT_EQ(run.out(), demoAnswer(c.command, c.api, run.sandbox->home()));
  EXPECT_EQ(curl.exitStatus, 0) << curl.error;
  EXPECT_EQ(curl.httpCode, "200");

  const std::string path = pathPart(c.api) + e2e::pathOf(c.command);
  const auto logged = [&](const LoggedRequest& r) { return r.port == t.port && r.uri == path; };
  const std::vector<LoggedRequest> all = lab.nginx().requestsWhere(logged, 2);
  const std::vector<LoggedRequest> fromIt = fromProgram(all);
  const std::vector<LoggedRequest> fromReference = fromCurl(all);
  ASSERT_EQ(fromIt.size(), 1u);
  ASSERT_EQ(fromReference.size(), 1u);
  t.check(fromIt[0]);
  expectSameRequest(fromIt[0], fromReference[0]);
}

TEST(RealTransports, EveryCommandThroughEveryTransportMatchesCurl) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  const NginxPorts& p = lab.nginx().ports();
  const Env trusted = {{"SSL_CERT_FILE", lab.certificates().authority()}};
  const auto http1 = [](const std::string& address) {
    return [address](const LoggedRequest& r) {
      EXPECT_EQ(r.protocol, "HTTP/1.1");
      EXPECT_EQ(r.tls, "");
      EXPECT_EQ(r.address, address);
      EXPECT_EQ(r.contentEncoding, "");
      EXPECT_EQ(r.transferEncoding, "");
    };
  };
  const auto http2 = [](const std::string& tls, const std::string& address,
                        const std::string& encoding) {
    return [tls, address, encoding](const LoggedRequest& r) {
      EXPECT_EQ(r.protocol, "HTTP/2.0");
      EXPECT_EQ(r.tls, tls);
      EXPECT_EQ(r.address, address);
      EXPECT_EQ(r.contentEncoding, encoding);
    };
  };
  const std::vector<Transport> transports = {
      {"plain HTTP/1.1", lab.plain("/landed/plain/api"), p.plain, {}, http1("127.0.0.1")},
      {"IPv6", lab.plainIpv6("/landed/ipv6/api"), p.plain, {}, http1("::1")},
      {"TLS 1.2 with HTTP/2", lab.tls12("/landed/tls12/api"), p.tls12, trusted,
       http2("TLSv1.2", "127.0.0.1", "")},
      {"TLS 1.3 with HTTP/2", lab.tls13("/landed/tls13/api"), p.tls13, trusted,
       http2("TLSv1.3", "127.0.0.1", "")},
      {"TLS 1.3 with HTTP/2 on IPv6",
       "https://[::1]:" + std::to_string(p.tls13) + "/landed/tls13-ipv6/api", p.tls13, trusted,
       http2("TLSv1.3", "::1", "")},
      {"gzip",
       lab.plain("/gzip/api"),
       p.plain,
       {},
       [](const LoggedRequest& r) {
         EXPECT_EQ(r.contentEncoding, "gzip");
         EXPECT_EQ(r.transferEncoding, "chunked");
       }},
      {"gzip over HTTP/2", lab.tls13("/gzip/api"), p.tls13, trusted,
       http2("TLSv1.3", "127.0.0.1", "gzip")},
      {"chunked",
       lab.plain("/chunked/api"),
       p.plain,
       {},
       [](const LoggedRequest& r) {
         EXPECT_EQ(r.contentEncoding, "");
         EXPECT_EQ(r.transferEncoding, "chunked");
       }},
  };
  std::vector<ProgramCase> cases;
  for (const Transport& t : transports) {
    for (const Command c : kAllCommands) cases.push_back({c, t.api, t.env});
  }
  const std::vector<ProgramRun> runs = runPrograms(cases);
  const std::vector<CurlRun> curls = runCurls(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Transport& t = transports[i / std::size(kAllCommands)];
    SCOPED_TRACE(t.name + " / " + nameOf(cases[i].command));
    checkRun(lab, t, cases[i], runs[i], curls[i]);
  }
}

// A long server list that the upstream sends in pieces of 97 bytes, which
// nginx passes on through 1 KiB buffers, gzip-compressed, in many small
// chunks: the program shows every row, as for the answer in one piece,
// and curl receives the same list.
TEST(RealTransports, ALongListInSmallCompressedChunksShowsWhole) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  const NginxPorts& p = lab.nginx().ports();
  const Env trusted = {{"SSL_CERT_FILE", lab.certificates().authority()}};
  struct Way {
    std::string name;
    ProgramCase run;
    int port;
  };
  const std::vector<Way> ways = {
      {"HTTP/1.1", {Command::Servers, lab.plain("/small/trickle/api")}, p.plain},
      {"HTTP/2", {Command::Servers, lab.tls13("/small/trickle/api"), trusted}, p.tls13},
  };
  std::vector<ProgramCase> cases;
  for (const Way& w : ways) cases.push_back(w.run);
  const std::vector<ProgramRun> runs = runPrograms(cases);
  const std::vector<CurlRun> curls = runCurls(cases);
  for (std::size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(ways[i].name);
    expectCleanEnd(runs[i]);
    EXPECT_TRUE(runs[i].out() == e2e::serversOutputWithRows(ways[i].run.api, trickledRows()))
        << "output of " << runs[i].out().size()
        << " bytes; it begins: " << runs[i].out().substr(0, 600);
    EXPECT_EQ(curls[i].exitStatus, 0) << curls[i].error;
    EXPECT_TRUE(curls[i].body == trickledList());
    const std::string path = pathPart(ways[i].run.api) + "/servers";
    const std::vector<LoggedRequest> logged = fromProgram(lab.nginx().requestsWhere(
        [&](const LoggedRequest& r) { return r.port == ways[i].port && r.uri == path; }, 2));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].contentEncoding, "gzip");
    if (i == 0) {
      EXPECT_EQ(logged[0].transferEncoding, "chunked");
    }
  }
}

// How each command's output begins when its call got no answer, up to
// the error text.
std::string noAnswerHead(Command c, const std::string& api) {
  switch (c) {
    case Command::Servers:
      return e2e::serversOutputWithoutResponse(api);
    case Command::Status:
      return e2e::kBanner + e2e::statusQuery(api) + e2e::kFailedToReach;
    case Command::Login:
      return e2e::kBanner + e2e::authenticating(api) + e2e::kConnectionFailure;
    case Command::Connect:
      return e2e::kBanner + e2e::announcement(e2e::kNode, "WIREGUARD") + "\n" + e2e::kCross +
             " CONNECTION FAILED: ";
  }
  return {};
}

// "http:/127.0.0.1:PORT/api" names no host (one slash): the program sends
// nothing anywhere, where curl reads the address as the host and asks
// nginx.
TEST(RealTransports, AUrlWithoutAHostIsNeverSentWhereCurlSendsIt) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  const std::string path = "/landed/no-host/api";
  const std::string api = "http:/127.0.0.1:" + std::to_string(lab.nginx().ports().plain) + path;
  std::vector<ProgramCase> cases;
  for (const Command c : kAllCommands) cases.push_back({c, api});
  const std::vector<ProgramRun> runs = runPrograms(cases);
  const std::vector<CurlRun> curls = runCurls(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Command c = cases[i].command;
    SCOPED_TRACE(nameOf(c));
    expectCleanEnd(runs[i]);
    EXPECT_TRUE(runs[i].out().starts_with(noAnswerHead(c, api))) << runs[i].out();
    EXPECT_EQ(curls[i].httpCode, "200") << curls[i].error;
    const std::string uri = path + e2e::pathOf(c);
    // curl's request is logged after the program has ended: once it is
    // there, a request of the program's would be too.
    const auto curlsRequest = [&uri](const LoggedRequest& r) {
      return r.uri == uri && r.userAgent.starts_with("curl/");
    };
    EXPECT_EQ(lab.nginx().requestsWhere(curlsRequest).size(), 1u);
    const std::vector<LoggedRequest> all =
        lab.nginx().requestsWhere([&uri](const LoggedRequest& r) { return r.uri == uri; }, 0);
    EXPECT_EQ(fromProgram(all).size(), 0u) << "the program sent it";
  }
}

}  // namespace
}  // namespace tovran::real
