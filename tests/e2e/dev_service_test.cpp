// tovrane-dev-service, the account service for trying the client by hand:
// it keeps its port to itself, and its refusals say what they are.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected_screens.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

const std::string kDevService = TOVRAN_DEV_SERVICE;

// A running copy of the service on a port the kernel picked.
class DevService {
 public:
  explicit DevService(std::vector<std::string> switches) {
    RunOptions o;
    o.program = kDevService;
    o.args = {"--port", "0"};
    o.args.insert(o.args.end(), switches.begin(), switches.end());
    process_.emplace(o);
    // "tovrane-dev-service listening on http://127.0.0.1:PORT/api (...)".
    const std::string marker = "listening on ";
    if (!process_->readStdoutUntil(" (demo account", 10000)) return;
    const std::string& out = process_->stdoutSoFar();
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) return;
    api_ = out.substr(at + marker.size(), out.find(' ', at + marker.size()) - at - marker.size());
    port_ = api_.substr(api_.rfind(':') + 1, api_.size() - api_.rfind(':') - 5);
  }

  bool ok() const { return !port_.empty(); }
  const std::string& api() const { return api_; }
  const std::string& port() const { return port_; }
  Process& process() { return *process_; }

 private:
  std::optional<Process> process_;
  std::string api_, port_;
};

TEST(DevService, RefusesAPortThatIsAlreadyTaken) {
  DevService first({});
  ASSERT_TRUE(first.ok()) << first.process().stdoutSoFar() << first.process().stderrSoFar();

  RunOptions second;
  second.program = kDevService;
  second.args = {"--port", first.port()};
  const RunResult r = run(second);
  EXPECT_FALSE(r.timedOut) << "a second copy started on the same port";
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tovrane-dev-service: cannot listen on 127.0.0.1:" + first.port() +
                       ": Address already in use\n");

  // The first copy still has the port and answers.
  Sandbox sandbox;
  RunOptions servers;
  servers.args = {"--api", first.api(), "servers"};
  const RunResult listed = sandbox.run(servers);
  expectCleanExit(listed);
  EXPECT_TRUE(listed.out.find("de-fra-01.dev.test") != std::string::npos) << listed.out;

  first.process().signal(SIGTERM);
  const RunResult stopped = first.process().wait(10000);
  EXPECT_FALSE(stopped.timedOut);
  EXPECT_EQ(stopped.exitStatus, 0);
  EXPECT_EQ(stopped.err, "");
}

// After signing in, status shows the plan and connect the refusal: with
// --deny an active plan and a refusal that says so, with --expired the
// expired plan.
TEST(DevService, RefusalsMatchThePlanThatStatusShows) {
  struct Case {
    std::string name;
    std::string subscriptionLine;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"--deny", "SUBSCRIPTION STATUS: " + kActiveLabel + "\n",
       "New connections are refused for this account."},
      {"--expired", "SUBSCRIPTION STATUS: " + kInactiveMark + "EXPIRED\n",
       "Your plan has expired."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevService service({c.name});
    ASSERT_TRUE(service.ok()) << service.process().stderrSoFar();
    Sandbox sandbox;
    auto runWith = [&](std::vector<std::string> args) {
      RunOptions o;
      o.args = {"--api", service.api()};
      o.args.insert(o.args.end(), args.begin(), args.end());
      const RunResult r = sandbox.run(o);
      expectCleanExit(r);
      return r;
    };
    runWith({"--email", "demo@tovrane.test", "--pass", "demo", "login"});
    const RunResult status = runWith({"status"});
    EXPECT_NE(status.out.find(c.subscriptionLine), std::string::npos) << status.out;
    const RunResult connect = runWith({"connect"});
    EXPECT_EQ(connect.out, kBanner + announcement("in-mum-01", "WIREGUARD") + denial(c.refusal));
  }
}

}  // namespace
}  // namespace tovran::e2e
