// The flag parser's messages and usage listing on standard error: on a
// terminal the arguments they repeat (a flag it does not know, a malformed
// argument, argument zero) show their control characters and stray bytes
// as escapes, as outside values do on standard output; through a pipe the
// same bytes arrive as typed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "harness.hpp"
#include "terminal_session.hpp"

namespace tovran::e2e {
namespace {

struct Case {
  const char* what;
  std::string argv0;
  std::vector<std::string> args;
  int status;
  std::string rawFirstLine;     // empty: the usage listing alone
  std::string maskedFirstLine;  // as a terminal shows it
  std::string maskedArgv0;
};

std::vector<Case> cases() {
  const std::string name = "tovran-vpn";
  return {
      {"an unknown flag that sets the window title",
       name,
       {"-\x1b]0;PWNED\x07"},
       2,
       "flag provided but not defined: -\x1b]0;PWNED\x07",
       "flag provided but not defined: -\\x1b]0;PWNED\\x07",
       name},
      {"an unknown flag with a value holding a CSI",
       name,
       {"--x\x1b[2J=1", "status"},
       2,
       "flag provided but not defined: -x\x1b[2J",
       "flag provided but not defined: -x\\x1b[2J",
       name},
      {"a malformed flag with the C1 CSI",
       name,
       {"---\xc2\x9b"
        "31m"},
       2,
       "bad flag syntax: ---\xc2\x9b"
       "31m",
       "bad flag syntax: ---\\u009b31m",
       name},
      {"a malformed flag with a lone 0x9B",
       name,
       {"---\x9b"
        "31m"},
       2,
       "bad flag syntax: ---\x9b"
       "31m",
       "bad flag syntax: ---\\x9B31m",
       name},
      {"argument zero with a CSI, help asked for",
       "tovran\x1b[2J\r-vpn",
       {"-h"},
       0,
       "",
       "",
       "tovran\\x1b[2J\\x0d-vpn"},
      {"argument zero with a bell and a byte that is not UTF-8, a bad flag",
       "\x07tovran\xff",
       {"--nope"},
       2,
       "flag provided but not defined: -nope",
       "flag provided but not defined: -nope",
       "\\x07tovran\\xFF"},
  };
}

std::string diagnostics(const std::string& firstLine, const std::string& argv0) {
  return (firstLine.empty() ? "" : firstLine + "\n") + usageListing(argv0);
}

TEST(FlagMessages, OnATerminalArgumentsShowTheirControlCharactersAsEscapes) {
  Sandbox sandbox;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    TerminalSession::Options o;
    o.program = binaryPath();
    o.argv = {c.argv0};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    for (const auto& [key, value] : baseEnvironment(sandbox.home())) o.env[key] = value;
    o.cwd = sandbox.home();
    o.rawOutput = true;
    TerminalSession t(o);
    ASSERT_TRUE(t.started()) << t.error();
    const std::optional<int> status = t.wait(20000);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    EXPECT_EQ(t.shown(), diagnostics(c.maskedFirstLine, c.maskedArgv0));
  }
}

TEST(FlagMessages, ThroughAPipeTheArgumentsArriveAsTyped) {
  Sandbox sandbox;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.argv0 = c.argv0;
    o.args = c.args;
    const RunResult r = sandbox.run(o);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, diagnostics(c.rawFirstLine, c.argv0));
  }
}

}  // namespace
}  // namespace tovran::e2e
