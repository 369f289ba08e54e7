// A command whose standard output is a pipe that nobody reads any more (as
// in `tovran-vpn servers | true`): every write fails, and the command is
// still carried out to its end with its usual exit status. The request
// reaches the service, login saves the session, connect waits for Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "command_runner.hpp"
#include "e2e_fixture.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

using BrokenPipe = E2eTest;

TEST_F(BrokenPipe, EveryCommandRunsToItsEndWithoutAReader) {
  struct Row {
    std::string name;
    std::vector<std::string> args;
    // The request the command must still send ("" for none).
    std::string method, path;
    // Connect waits for Ctrl+C once its report is out.
    bool waits = false;
  };
  const std::vector<Row> rows = {
      {"help", {"help"}, "", ""},
      {"servers", {"servers"}, "GET", "/api/servers"},
      {"status", {"status"}, "GET", "/api/user/profile"},
      {"connect", {"connect", kNode}, "POST", "/api/vpn/session", true},
      {"login", {"--email", kEmail, "--pass", kPassword, "login"}, "POST", "/api/auth/login"},
  };
  routeAll(service_, jsonReply(200, kGoodDoc));
  putToken(kToken);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before =
        row.method.empty() ? 0 : service_.requestsTo(row.method, row.path).size();
    RunOptions o = options(row.args);
    o.stdoutReaderGone = true;
    Process p = sandbox_.start(o);
    ASSERT_TRUE(p.started()) << p.spawnError();
    if (row.waits) {
      EXPECT_TRUE(waitUntilWaitingForSignal(p.pid(), runLimitOf(Command::Connect)))
          << "connect did not reach its wait";
      p.signal(SIGINT);
    }
    const RunResult r = p.wait(runLimitOf(Command::Connect));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0) << "ended by signal " << r.termSignal;
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    if (!row.method.empty()) {
      EXPECT_EQ(service_.requestsTo(row.method, row.path).size(), before + 1)
          << "the request never reached the service";
    }
  }
  // The last row signed in: the session holds the token it was given.
  EXPECT_NE(readFile(sessionPath()).value_or("").find("\"big-token\""), std::string::npos)
      << readFile(sessionPath()).value_or("(no session file)");
}

}  // namespace
}  // namespace tovran::e2e
