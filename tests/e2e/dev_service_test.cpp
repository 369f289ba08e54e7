// tovrane-dev-service, the account service for trying the client by hand:
// it keeps its port to itself, and its refusals say what they are.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "dev_service_process.hpp"
#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/status.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

const std::string kDevService = TOVRAN_DEV_SERVICE;

// A running copy of the service, started as the walk-through starts it.
class DevService : public DevServiceProcess {
 public:
  explicit DevService(std::vector<std::string> switches)
      : DevServiceProcess(kDevService, std::move(switches), 10000) {}
};

TEST(DevService, HelpGoesToStandardOutput) {
  for (const std::string flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    RunOptions o;
    o.program = kDevService;
    o.args = {flag};
    const RunResult r = run(o);
    expectCleanExit(r);
    EXPECT_TRUE(r.out.starts_with(
        "usage: tovrane-dev-service [--port N] [--expired] [--deny] [--stop-with-parent PID]\n"))
        << r.out;
    EXPECT_NE(r.out.find("export TOVRANE_API_URL="), std::string::npos) << r.out;
  }
}

// An argument it does not take is named on the first line of standard
// error, the usage follows there, nothing goes to standard output, and it
// exits with status 2 without listening anywhere. A mistake after good
// arguments is caught as well as one on its own.
TEST(DevService, NamesTheArgumentItRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--port=8080"}, "unknown option --port=8080"},
      {{"--port", "abc"}, "--port: not a port number: abc"},
      {{"--deny", "--port", "65536"}, "--port: not a port number: 65536"},
      {{"--port", "-1"}, "--port: not a port number: -1"},
      {{"--port", "80x"}, "--port: not a port number: 80x"},
      {{"--port", ""}, "--port: not a port number: "},
      {{"--port"}, "--port: needs a port number"},
      {{"--stop-with-parent"}, "--stop-with-parent: needs a process ID"},
      {{"--stop-with-parent", "1"}, "--stop-with-parent: not a process ID: 1"},
      {{"--stop-with-parent", "12x"}, "--stop-with-parent: not a process ID: 12x"},
      {{"--stop-with-parent", "99999999999"}, "--stop-with-parent: not a process ID: 99999999999"},
  };
  RunOptions help;
  help.program = kDevService;
  help.args = {"--help"};
  const std::string usage = run(help).out;
  ASSERT_TRUE(usage.starts_with("usage: tovrane-dev-service ")) << usage;
  for (const Case& c : cases) {
    SCOPED_TRACE(describeArgs(c.args));
    RunOptions o;
    o.program = kDevService;
    o.args = c.args;
    o.timeoutMs = 5000;
    const RunResult r = run(o);
    EXPECT_FALSE(r.timedOut) << "it started listening";
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tovrane-dev-service: " + c.refusal + "\n" + usage);
  }
}

// Started without a port it takes a free one and prints, on two lines, where
// it listens and the export line; a client that has only that variable (no
// --api) talks to it, and so do the commands its hints name.
TEST(DevService, TheExportLineItPrintsPointsTheClientAtIt) {
  DevService service({});
  ASSERT_TRUE(service.ok()) << service.printed() << service.complaints();
  EXPECT_EQ(service.printed(), "tovrane-dev-service listening on " + service.api() +
                                   " (demo account demo@tovrane.test / demo)\n"
                                   "export TOVRANE_API_URL=" +
                                   service.api() + "\n");
  EXPECT_TRUE(service.api().starts_with("http://127.0.0.1:")) << service.api();

  Sandbox sandbox;
  auto runWith = [&](std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.env["TOVRANE_API_URL"] = service.api();
    const RunResult r = sandbox.run(o);
    expectCleanExit(r);
    return r;
  };
  const RunResult login = runWith({"--email", "demo@tovrane.test", "--pass", "demo", "login"});
  EXPECT_NE(login.out.find("LOGIN SUCCESSFUL"), std::string::npos) << login.out;
  // The two commands that login's hints name: the server list, and connect,
  // whose gateway is the one the demo service assigned.
  EXPECT_NE(login.out.find("tovran-vpn servers\n"), std::string::npos) << login.out;
  EXPECT_NE(login.out.find("tovran-vpn connect in-mum-01\n"), std::string::npos) << login.out;
  const RunResult servers = runWith({"servers"});
  EXPECT_NE(servers.out.find("de-fra-01.dev.test"), std::string::npos) << servers.out;
  RunOptions connect;
  connect.args = {"connect", "in-mum-01"};
  connect.env["TOVRANE_API_URL"] = service.api();
  Process tunnel = sandbox.start(connect);
  const bool held = tunnel.readStdoutUntil(kTunnelActive, 10000);
  tunnel.signal(SIGINT);
  const RunResult connected = tunnel.wait(10000);
  EXPECT_TRUE(held) << connected.out << connected.err;
  expectCleanExit(connected);
  EXPECT_NE(connected.out.find("Edge Gateway:      in-mum-01 (in-mum-01.dev.test)\n"),
            std::string::npos)
      << connected.out;
  const RunResult status = runWith({"status"});
  EXPECT_NE(status.out.find("Demo User"), std::string::npos) << status.out;

  // A second copy started the same way takes another free port.
  DevService second({});
  ASSERT_TRUE(second.ok()) << second.complaints();
  EXPECT_NE(second.port(), service.port());
}

TEST(DevService, RefusesAPortThatIsAlreadyTaken) {
  DevService first({});
  ASSERT_TRUE(first.ok()) << first.printed() << first.complaints();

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

// Told to stop with a process that is not its parent (or a parent that has
// already ended, which looks the same from here), it says so and does not
// start: it would otherwise outlive the process it was meant to end with.
TEST(DevService, RefusesToStopWithAProcessThatIsNotItsParent) {
  RunOptions o;
  o.program = kDevService;
  o.args = {"--stop-with-parent", "2"};
  o.timeoutMs = 5000;
  const RunResult r = run(o);
  EXPECT_FALSE(r.timedOut) << "it started listening";
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tovrane-dev-service: --stop-with-parent: process 2 has ended or did not start this "
            "service\n");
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
    ASSERT_TRUE(service.ok()) << service.complaints();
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
