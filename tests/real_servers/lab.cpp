/*
 * Sets up the servers behind one real-server test, then runs the program and curl over the same
 * cases so that their results can be compared. The constructor starts the servers in the order of
 * their needs and stops at the first failure, which it leaves in the error text. Tests build a
 * case's API base with the URL methods, pass a list of cases to both runners, and match results by
 * index. Expected screens for the demo service's answers and filters for logged requests complete
 * the comparison.
 */
#include "lab.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "curl.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/servers.hpp"
#include "expected/status.hpp"
#include "files.hpp"

namespace tovran::real {

namespace {

const std::string kDevService = TOVRAN_DEV_SERVICE;

std::string origin(const std::string& host, int port, bool tls) {
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port);
}

e2e::RunOptions programOptions(const ProgramCase& c) {
  e2e::RunOptions o;
  o.args = e2e::argumentsOf(c.command, c.api, kDemoEmail, kDemoPassword);
  o.env = c.env;
  return o;
}

}  // namespace

// Every early return leaves the later optionals empty, and the accessors dereference them
// unchecked, so a test must see an empty error() before it uses them. Members are destroyed in
// reverse order, so root_, declared first, outlives the servers that keep files in it.
Lab::Lab(Proxies proxies) {
  if (root_.path().empty()) {
    error_ = "cannot make a temporary directory";
    return;
  }
  // Servers that drop to another user must reach their files.
  ::chmod(root_.path().c_str(), 0755);
  if (error_ = missingProgram(support::kCurlPath, "curl"); !error_.empty()) return;
  // Held until the constructor returns, on early returns too, so that another run cannot choose
  // these ports before the servers have bound them.
  const PortChoiceLock lock;
  // Six for nginx, one for the demo service and one for each proxy; the last two are reserved even
  // when no proxy is started.
  const std::vector<int> ports = freePorts(9);
  if (ports.size() != 9) {
    error_ = "not enough free loopback ports";
    return;
  }
  // Filled by position, so this order must match the order of the fields in NginxPorts.
  ports_ = {ports[0], ports[1], ports[2], ports[3], ports[4], ports[5]};
  certificates_.emplace(root_.file("certificates"));
  if (error_ = certificates_->error(); !error_.empty()) return;
  service_.emplace(kDevService, std::vector<std::string>{"--port", std::to_string(ports[6])},
                   root_.path(), root_.file("service.log"), ports[6]);
  if (error_ = service_->error(); !error_.empty()) return;
  // The upstream brings its own port, outside the nine, and nginx needs that number, so it has to
  // listen before nginx is set up.
  upstream_.emplace();
  if (!upstream_->ok()) {
    error_ = "the faulty upstream does not listen";
    return;
  }
  nginx_.emplace(root_.file("nginx"), ports_, ports[6], upstream_->port(), *certificates_);
  if (error_ = nginx_->error(); !error_.empty()) return;
  if (proxies == Proxies::Started) {
    squid_.emplace(root_.file("squid"), ports[7]);
    if (error_ = squid_->error(); !error_.empty()) return;
    tinyproxy_.emplace(root_.file("tinyproxy"), ports[8]);
    if (error_ = tinyproxy_->error(); !error_.empty()) return;
  }
}

std::vector<std::string> Lab::pidFiles() const {
  std::vector<std::string> files = {root_.file("nginx/nginx.pid")};
  if (squid_) files.push_back(root_.file("squid/squid.pid"));
  if (tinyproxy_) files.push_back(root_.file("tinyproxy/tinyproxy.pid"));
  return files;
}

std::string Lab::plain(const std::string& path) const {
  return origin("127.0.0.1", ports_.plain, false) + path;
}
std::string Lab::plainIpv6(const std::string& path) const {
  return origin("[::1]", ports_.plain, false) + path;
}
std::string Lab::tls12(const std::string& path) const {
  return origin("127.0.0.1", ports_.tls12, true) + path;
}
std::string Lab::tls13(const std::string& path) const {
  return origin("127.0.0.1", ports_.tls13, true) + path;
}
std::string Lab::expired(const std::string& path) const {
  return origin("127.0.0.1", ports_.expired, true) + path;
}
std::string Lab::wrongHost(const std::string& path) const {
  return origin("127.0.0.1", ports_.wrongHost, true) + path;
}

// Works in batches: a batch starts only when the one before has ended, so 20 cases at 8 at once
// run as 0-7, 8-15 and 16-19. `atOnce` must be at least 1, because the loop advances by it.
std::vector<ProgramRun> runPrograms(const std::vector<ProgramCase>& cases, std::size_t atOnce) {
  std::vector<ProgramRun> runs;
  for (std::size_t first = 0; first < cases.size(); first += atOnce) {
    const std::size_t end = std::min(cases.size(), first + atOnce);
    std::vector<e2e::Started> started;
    for (std::size_t i = first; i < end; ++i) {
      const ProgramCase& c = cases[i];
      auto sandbox = std::make_unique<e2e::Sandbox>();
      // Written before the process starts, so that the program finds the session at once.
      if (c.command == Command::Status || c.command == Command::Connect) {
        e2e::writeSessionFile(sandbox->home(), e2e::sessionWithToken("\"" + kDemoToken + "\""));
      }
      // The clock starts before the program does.
      const auto start = std::chrono::steady_clock::now();
      started.push_back(
          {c.command, std::make_unique<e2e::Process>(programOptions(c), sandbox->home()), start});
      // Only the pointer moves, so the sandbox and its home stay in place for the running process
      // and live on with the result.
      runs.push_back({std::move(sandbox), {}});
    }
    std::vector<e2e::Timed> timed = e2e::finishAtOnce(started);
    // Results are counted from the batch's start: in a second batch of 8, case 8 takes timed[0].
    for (std::size_t i = first; i < end; ++i) runs[i].timed = std::move(timed[i - first]);
  }
  return runs;
}

// The body goes to a file and -w prints the status code on standard output, which keeps the two
// apart. curl's -m counts seconds, hence the division: 15000 ms would become 15.
CurlRun runCurl(const ProgramCase& c, const std::vector<std::string>& extraArgs) {
  const support::TempDir scratch;
  const std::string bodyFile = scratch.file("body");
  std::vector<std::string> args = {"-L", "--max-redirs",
                                   "10", "--compressed",
                                   "-m", std::to_string(e2e::timeoutOf(c.command) / 1000),
                                   "-o", bodyFile,
                                   "-w", "%{http_code}"};
  // The same commands that get a session file in runPrograms; change both together, or curl stops
  // being a fair reference.
  if (c.command == Command::Status || c.command == Command::Connect) {
    args.insert(args.end(), {"-H", "Authorization: Bearer " + kDemoToken});
  }
  // --data-binary also turns the request into a POST. Connect passes through both conditions and
  // so sends the token and a body.
  if (c.command == Command::Login || c.command == Command::Connect) {
    args.insert(args.end(), {"-H", "Content-Type: application/json", "--data-binary",
                             c.command == Command::Login ? kLoginBody : kConnectBody});
  }
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  args.push_back(c.api + e2e::pathOf(c.command));
  // The outer limit is four times the command's time-out, so curl reaches its own -m first and
  // reports that as exit status 28. A body file that was never written reads as an empty body.
  const support::CurlResult r =
      support::runCurl(args, c.env, 4 * e2e::timeoutOf(c.command), scratch.path());
  return {r.exitStatus, support::readFile(bodyFile).value_or(""), r.out, r.error};
}

std::vector<CurlRun> runCurls(const std::vector<ProgramCase>& cases, std::size_t atOnce) {
  // Sized in advance so that each thread writes only its own element and the vector never
  // reallocates under them; no lock is needed.
  std::vector<CurlRun> runs(cases.size());
  for (std::size_t first = 0; first < cases.size(); first += atOnce) {
    const std::size_t end = std::min(cases.size(), first + atOnce);
    std::vector<std::thread> threads;
    for (std::size_t i = first; i < end; ++i) {
      // `i` is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&runs, &cases, i] { runs[i] = runCurl(cases[i]); });
    }
    for (std::thread& t : threads) t.join();
  }
  return runs;
}

// Tests compare this text exactly, so the rows, their order and the account's values must agree
// with what the demo service serves. Only the login screen uses `home`, for the session path it
// shows.
std::string demoAnswer(Command c, const std::string& api, const std::string& home) {
  using namespace e2e;
  switch (c) {
    case Command::Servers:
      return serversOutputWithRows(
          api, serviceRows({
                   {"in-mum-01", "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB3", "India", "Mumbai",
                    "in-mum-01.dev.test", "12", "41"},
                   {"sg-sin-01", "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAC", "Singapore", "Jurong",
                    "sg-sin-01.dev.test", "24", "63"},
                   {"de-fra-01", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "Germany", "Frankfurt",
                    "de-fra-01.dev.test", "78", "17"},
                   {"ch-zrh-01", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD", "Switzerland", "Zurich",
                    "ch-zrh-01.dev.test", "85", "8"},
               }));
    case Command::Status:
      return kBanner + statusQuery(api) +
             statusReport({"Demo User", kDemoEmail, "Pro Annual", "PRO", kActiveLabel,
                           "2027-01-11T00:00:00Z", "27", "5", "1", "1000"},
                          false);
    case Command::Login:
      return kBanner + authenticating(api) +
             loginSuccessLines("Demo User", kDemoEmail, "PRO", sessionPath(home));
    case Command::Connect:
      return kBanner + connectUntilWait("10.8.0.17/32", kNode, kNode + ".dev.test", "WIREGUARD") +
             closingLines(kNode);
  }
  return {};
}

// Keeps the log's order. A request with some other User-Agent lands neither here nor in fromCurl.
std::vector<LoggedRequest> fromProgram(const std::vector<LoggedRequest>& all) {
  std::vector<LoggedRequest> out;
  for (const LoggedRequest& r : all) {
    if (r.userAgent.empty()) out.push_back(r);
  }
  return out;
}

std::vector<LoggedRequest> fromCurl(const std::vector<LoggedRequest>& all) {
  std::vector<LoggedRequest> out;
  for (const LoggedRequest& r : all) {
    if (r.userAgent.starts_with("curl/")) out.push_back(r);
  }
  return out;
}

// Uses EXPECT throughout, so one run reports every mismatch and the caller still goes on to
// compare the output.
void expectCleanEnd(const ProgramRun& run) {
  const e2e::RunResult& r = run.timed.result;
  EXPECT_EQ(r.spawnError, "");
  EXPECT_FALSE(r.timedOut) << "still running after its time-out and more";
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace tovran::real
