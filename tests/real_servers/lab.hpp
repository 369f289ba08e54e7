// Everything one real-server test talks to, started for it under a
// temporary directory on free loopback ports and stopped by process ID
// when it goes away: certificates, the demo service, the faulty upstream,
// nginx in front of both, and (when asked for) squid and tinyproxy. Also
// the runs of the program and of curl beside it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "certificates.hpp"
#include "command_runner.hpp"
#include "daemon.hpp"
#include "faulty_upstream.hpp"
#include "harness.hpp"
#include "nginx.hpp"
#include "proxies.hpp"
#include "temp_dir.hpp"

namespace tovran::real {

using e2e::Command;
using Env = std::map<std::string, std::optional<std::string>>;

// The demo service's account and the token it hands out.
inline const std::string kDemoEmail = "demo@tovrane.test";
inline const std::string kDemoPassword = "demo";
inline const std::string kDemoToken = "dev-token-7f3a9c";
// The login body as the program and curl send it: the password's mark in
// a log.
inline const std::string kLoginBody =
    R"({"email":")" + kDemoEmail + R"(","password":")" + kDemoPassword + R"("})";
inline const std::string kConnectBody =
    R"({"protocol":"wireguard","serverId":")" + e2e::kNode + R"("})";

class Lab {
 public:
  enum class Proxies { None, Started };
  explicit Lab(Proxies proxies = Proxies::None);

  // Empty when everything started; otherwise what did not.
  const std::string& error() const { return error_; }
  const Certificates& certificates() const { return *certificates_; }
  const Nginx& nginx() const { return *nginx_; }
  const Squid& squid() const { return *squid_; }
  const Tinyproxy& tinyproxy() const { return *tinyproxy_; }
  // The pid files the servers wrote themselves: nginx's, and squid's and
  // tinyproxy's when they were started.
  std::vector<std::string> pidFiles() const;

  // "http://127.0.0.1:PORT" + path on nginx's plain server, and the like.
  std::string plain(const std::string& path) const;
  std::string plainIpv6(const std::string& path) const;
  std::string tls12(const std::string& path) const;
  std::string tls13(const std::string& path) const;
  std::string expired(const std::string& path) const;
  std::string wrongHost(const std::string& path) const;

 private:
  support::TempDir root_;
  NginxPorts ports_;
  std::optional<Certificates> certificates_;
  std::optional<Daemon> service_;
  std::optional<FaultyUpstream> upstream_;
  std::optional<Nginx> nginx_;
  std::optional<Squid> squid_;
  std::optional<Tinyproxy> tinyproxy_;
  std::string error_;
};

// One run of the program: a command against an API base, with changes to
// its environment. Status and connect find the demo token in a session
// file; login gives the demo account by its flags; connect asks for
// e2e::kNode.
struct ProgramCase {
  Command command;
  std::string api;
  Env env = {};
};

struct ProgramRun {
  std::unique_ptr<e2e::Sandbox> sandbox;
  e2e::Timed timed;
  const std::string& out() const { return timed.result.out; }
  std::string sessionFile() const { return e2e::sessionPath(sandbox->home()); }
};

// Runs every case, `atOnce` at a time; the results in the same order.
std::vector<ProgramRun> runPrograms(const std::vector<ProgramCase>& cases, std::size_t atOnce = 8);

// curl with the same request, environment and time-out as the program's
// command: redirects followed (as curl follows them), compressed answers
// accepted.
struct CurlRun {
  int exitStatus = -1;
  std::string body;
  // The status of the last answer ("000" without one).
  std::string httpCode;
  // curl's error message without its "curl: (N) " lead, or empty.
  std::string error;
};
CurlRun runCurl(const ProgramCase& c, const std::vector<std::string>& extraArgs = {});

// Every case through curl, `atOnce` at a time (as many as runPrograms
// runs); the results in the same order.
std::vector<CurlRun> runCurls(const std::vector<ProgramCase>& cases, std::size_t atOnce = 8);

// What the program prints for the demo service's answer to the command.
std::string demoAnswer(Command c, const std::string& api, const std::string& home);

// The program's requests (no User-Agent) and curl's among logged ones.
std::vector<LoggedRequest> fromProgram(const std::vector<LoggedRequest>& all);
std::vector<LoggedRequest> fromCurl(const std::vector<LoggedRequest>& all);

// A normal end by itself, status 0, nothing on standard error, in time.
void expectCleanEnd(const ProgramRun& run);

}  // namespace tovran::real
