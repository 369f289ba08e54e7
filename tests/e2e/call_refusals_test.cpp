// Calls the program refuses before anything reaches the URL it would
// refuse: a URL without a host, a redirect that leaves https in the middle
// of a chain, trust-store places that the TLS library would block on, and
// proxies from the environment that the client cannot use. Each with all
// four commands that call the service; each is a call that failed, with
// its cause.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

void routeGood(FakeService& s, const std::string& base) {
  for (const Command c : kAllCommands)
    s.route(methodOf(c), base + pathOf(c), jsonReply(200, kGoodDoc));
}

// The program finds no host in these, though libcurl's URL API reads one
// (127.0.0.1:PORT) and would send the request there.
TEST(CallRefusals, AUrlWithoutAHostIsNeverSent) {
  FakeService service;
  ASSERT_TRUE(service.ok());
  routeGood(service, "/api");
  const std::string hostPort = "127.0.0.1:" + std::to_string(service.port());
  std::vector<Job> jobs;
  for (const std::string& api : {"http:/" + hostPort + "/api", "http:///" + hostPort + "/api"}) {
    for (const Command c : kAllCommands) jobs.push_back({c, api});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(jobs[i].api + " / " + nameOf(jobs[i].command));
    expectHealthyEnd(jobs[i].api, jobs[i].command, runs[i].timed);
    expectNoResponse(jobs[i].command, jobs[i].api, runs[i].timed, "no Host in request URL\n");
  }
  EXPECT_TRUE(service.requests().empty());
}

// http -> https -> http: once the chain has reached https, the second
// redirect back to http is refused before anything is sent to it; the
// first URL being plain http does not matter. Login refuses the first
// hop already: it leaves the request's origin.
TEST(CallRefusals, ADowngradeAtTheSecondHopIsRefused) {
  FakeService first, secure(FakeService::Transport::Https), last;
  ASSERT_TRUE(first.ok() && secure.ok() && last.ok());
  routeGood(last, "/final");
  for (const Command c : kAllCommands) {
    Reply toSecure;
    toSecure.status = 307;
    toSecure.redirectTo = secure.url("/hop" + pathOf(c));
    first.route(methodOf(c), "/api" + pathOf(c), toSecure);
    Reply toPlain;
    toPlain.status = 307;
    toPlain.redirectTo = last.url("/final" + pathOf(c));
    secure.route(methodOf(c), "/hop" + pathOf(c), toPlain);
  }
  std::vector<Job> jobs;
  for (const Command c : kAllCommands) {
    jobs.push_back({c, first.baseUrl(), nullptr, {{"SSL_CERT_FILE", secure.certificatePath()}}});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Command c = jobs[i].command;
    SCOPED_TRACE(nameOf(c));
    expectHealthyEnd("downgrade at the second hop", c, runs[i].timed);
    const std::string cause =
        c == Command::Login
            ? "redirect to " + secure.url("/hop" + pathOf(c)) + " refused: it leaves the origin"
            : "redirect to " + last.url("/final" + pathOf(c)) + " refused: it leaves HTTPS";
    expectNoResponse(c, first.baseUrl(), runs[i].timed, cause + "\n");
    EXPECT_EQ(runs[i].timed.result.out.find("big"), std::string::npos);
  }
  EXPECT_EQ(first.requests().size(), 4u);
  EXPECT_EQ(secure.requests().size(), 3u);  // not login's
  EXPECT_TRUE(last.requests().empty());
}

// A FIFO (or a device) named by SSL_CERT_FILE, or standing as a hashed
// entry of SSL_CERT_DIR, would block the TLS library's read past any
// time-out: the call fails at once, naming it.
TEST(CallRefusals, TrustStorePlacesThatWouldBlockFailAtOnce) {
  FakeService secure(FakeService::Transport::Https);
  ASSERT_TRUE(secure.ok());
  routeGood(secure, "/api");
  TempDir files;
  const std::string fifo = files.file("bundle.pem");
  const std::string certs = files.file("certs");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(certs.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((certs + "/0badc0de.0").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::map<std::string, std::optional<std::string>> env;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"SSL_CERT_FILE names a FIFO",
       {{"SSL_CERT_FILE", fifo}},
       "SSL_CERT_FILE names \"" + fifo + "\", which is not a regular file"},
      {"SSL_CERT_FILE names a device",
       {{"SSL_CERT_FILE", "/dev/zero"}},
       "SSL_CERT_FILE names \"/dev/zero\", which is not a regular file"},
      {"SSL_CERT_DIR holds a FIFO",
       {{"SSL_CERT_FILE", secure.certificatePath()}, {"SSL_CERT_DIR", certs}},
       "SSL_CERT_DIR holds \"" + certs + "/0badc0de.0\", which is not a regular file"},
  };
  std::vector<Job> jobs;
  std::vector<const Case*> caseOf;
  for (const Case& k : cases) {
    for (const Command c : kAllCommands) {
      jobs.push_back({c, secure.baseUrl(), nullptr, k.env});
      caseOf.push_back(&k);
    }
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Command c = jobs[i].command;
    SCOPED_TRACE(caseOf[i]->name + " / " + nameOf(c));
    expectHealthyEnd(caseOf[i]->name, c, runs[i].timed);
    expectNoResponse(c, secure.baseUrl(), runs[i].timed, caseOf[i]->cause + "\n");
  }
  EXPECT_TRUE(secure.requests().empty());
}

// A proxy from the environment that the client cannot use fails the call,
// and the client's cause quotes the proxy's URL: its password is masked
// there as in the API base, whatever the malformed form, for every
// variable the client reads.
TEST(CallRefusals, AProxyPasswordIsMaskedInTheCause) {
  FakeService plain, secure(FakeService::Transport::Https);
  ASSERT_TRUE(plain.ok() && secure.ok());
  routeGood(plain, "/api");
  routeGood(secure, "/api");
  struct Variable {
    std::string name;
    const FakeService* service;  // the scheme of the API base it serves
  };
  const Variable variables[] = {
      {"http_proxy", &plain},   {"all_proxy", &plain},    {"ALL_PROXY", &secure},
      {"https_proxy", &secure}, {"HTTPS_PROXY", &secure},
  };
  struct Form {
    std::string proxy;
    std::string cause;
  };
  const Form forms[] = {
      {"foo://pu:S3CR3T@127.0.0.1:1", "Unsupported proxy scheme for 'foo://pu:xxxxx@127.0.0.1:1'"},
      {"http://pu:S3CR3T@[::1", "Unsupported proxy syntax in 'http://pu:xxxxx@[::1'"},
      {"pu:S3CR3T@[::1", "Unsupported proxy syntax in 'pu:xxxxx@[::1'"},
      {"http://pu:S3 CR3T@127.0.0.1:99999",
       "Unsupported proxy syntax in 'http://pu:xxxxx@127.0.0.1:99999'"},
      {"http://pu:S3@CR3T@[::1", "Unsupported proxy syntax in 'http://pu:xxxxx@[::1'"},
  };
  std::vector<Job> jobs;
  std::vector<std::pair<const Variable*, const Form*>> caseOf;
  for (const Variable& v : variables) {
    for (const Form& f : forms) {
      for (const Command c : kAllCommands) {
        std::map<std::string, std::optional<std::string>> env = {{v.name, f.proxy}};
        if (v.service == &secure) env["SSL_CERT_FILE"] = secure.certificatePath();
        jobs.push_back({c, v.service->baseUrl(), nullptr, env});
        caseOf.emplace_back(&v, &f);
      }
    }
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Command c = jobs[i].command;
    const auto& [variable, form] = caseOf[i];
    SCOPED_TRACE(variable->name + "=" + form->proxy + " / " + nameOf(c));
    expectHealthyEnd(variable->name, c, runs[i].timed);
    expectNoResponse(c, jobs[i].api, runs[i].timed, form->cause + "\n");
    EXPECT_EQ(runs[i].timed.result.out.find("S3"), std::string::npos);
    EXPECT_EQ(runs[i].timed.result.out.find("CR3T"), std::string::npos);
  }
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_TRUE(secure.requests().empty());
}

}  // namespace
}  // namespace tovran::e2e
