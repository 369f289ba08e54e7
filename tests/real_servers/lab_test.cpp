// The suite's own promise: a server that is not installed fails the test
// with the command that installs it, and a lab shuts down every server it
// started.
#include "lab.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

namespace tovran::real {
namespace {

TEST(RealLab, AMissingServerFailsWithTheCommandThatInstallsIt) {
  EXPECT_EQ(missingProgram("/bin/sh", "dash"), "");
  const std::string missing = missingProgram("/usr/sbin/no-such-server", "nginx");
  EXPECT_EQ(missing,
            "/usr/sbin/no-such-server is not installed: run scripts/install-deps.sh (Debian "
            "package nginx)");
}

// Every server's pid file names a process while the lab runs, and none is
// left once it is gone.
TEST(RealLab, StopsEveryServerItStarted) {
  std::vector<pid_t> pids;
  {
    const Lab lab(Lab::Proxies::Started);
    ASSERT_EQ(lab.error(), "");
    for (const std::string& file : lab.pidFiles()) {
      std::ifstream in(file);
      pid_t pid = 0;
      ASSERT_TRUE(in >> pid) << file;
      EXPECT_EQ(::kill(pid, 0), 0) << file;
      pids.push_back(pid);
    }
  }
  ASSERT_EQ(pids.size(), 3u);
  for (const pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << pid << " still runs";
}

}  // namespace
}  // namespace tovran::real
