// The front end as a user meets it: the banner and help screen, the flag
// parser's usage listing and messages, and exit statuses. Every case runs
// the real binary with TOVRANE_API_URL aimed at a fake service, which must
// never be contacted on these paths.
#include "expected/front_end.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

class FrontEnd : public E2eTest {
 protected:
  void TearDown() override {
    // None of these paths has any business with the account service.
    EXPECT_TRUE(service_.requests().empty());
  }

  RunResult run(std::vector<std::string> args, std::optional<std::string> argv0 = std::nullopt) {
    RunOptions o = options(std::move(args));
    o.argv0 = std::move(argv0);
    return sandbox_.run(o);
  }

  // The help screen path: banner and help on standard output, nothing on
  // standard error, status 0, nothing left behind in HOME.
  void expectHelpScreen(const std::vector<std::string>& args) {
    SCOPED_TRACE(describeArgs(args));
    const RunResult r = run(args);
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + kHelpScreen);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox_.home()));
  }
};

TEST_F(FrontEnd, WordsThatNameNoCommandShowTheHelpScreen) {
  const std::vector<std::vector<std::string>> cases = {
      {"help"},
      {"HELP"},
      {"hElP"},
      {"bogus"},
      {""},
      {"-"},
      {" help"},
      {"login "},  // words match exactly, spaces included
      {"in"},      // node IDs need a region prefix with its hyphen
      {"statusx"},
      {"help", "status"},  // only the first word counts
      {"bogus", "servers"},
  };
  for (const auto& args : cases) expectHelpScreen(args);
}

TEST_F(FrontEnd, FlagsBeforeTheWordAreConsumedAndTheRestIsLeftAlone) {
  const std::vector<std::vector<std::string>> cases = {
      // "--" ends the flags and is dropped; what follows is a word even if
      // it looks like a flag.
      {"--", "help"},
      {"--", "-h"},  // "-h" is the word itself: nothing after it
      {"--", "--bogus"},
      {"--proto=x", "--", "--api"},
      // A word, or "-" alone, ends the flags.
      {"-", "--bogus"},
      {"help", "--bogus"},
      // One or two hyphens; name=value, also with an empty value or an
      // "=" inside the value.
      {"-api", "http://127.0.0.1:9/api", "help"},
      {"--api", "http://127.0.0.1:9/api", "help"},
      {"-proto=tor_stealth", "help"},
      {"--proto=", "help"},
      {"--api=", "--email=", "--pass=", "--proto=", "help"},
      {"--pass=a=b", "help"},
      // A flag without "=" takes the next argument, whatever it is.
      {"--api", "-h", "help"},
      {"-email", "--", "help"},
      {"--pass", "--bogus", "help"},
      {"--proto", "", "bogus"},
      {"-proto", "-", "help"},
      // Repeated flags are accepted.
      {"--proto", "a", "--proto", "b", "-proto=c", "help"},
  };
  for (const auto& args : cases) expectHelpScreen(args);
}

// Flags after the command word stay ignored, exactly as before, and one
// line on standard error names those that the parser would have taken
// before it, each up to its "=" so that no value is repeated.
TEST_F(FrontEnd, FlagsAfterTheWordAreNamedOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string named;  // empty: no warning at all
  };
  const std::vector<Case> cases = {
      {{"help", "-h"}, "-h"},
      {{"-", "-h"}, "-h"},
      {{"bogus", "--api"}, "--api"},
      {{"help", "--help"}, "--help"},
      {{"help", "-help=x"}, "-help"},
      {{"help", "--pass=s3cret"}, "--pass"},
      {{"help", "--pass", "s3cret"}, "--pass"},
      {{"help", "--api=http://x", "--email", "a@b", "-pass=p", "x", "--proto", "y"},
       "--api --email -pass --proto"},
      {{"--", "help", "--h="}, "--h"},
      {{"--api", "http://127.0.0.1:9/api", "help", "-email=a=b"}, "-email"},
      // Not one of the parser's flags, or not a flag at all: nothing said.
      {{"help", "--bogus"}, ""},
      {{"help", "---api"}, ""},
      {{"help", "-API"}, ""},
      {{"help", "--apix"}, ""},
      {{"help", "api"}, ""},
      {{"help", "-"}, ""},
      {{"help", "--"}, ""},
      {{"help", "--=x"}, ""},
      {{"--", "--api"}, ""},  // the word itself
      {{"--", "-h", "x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describeArgs(c.args));
    const RunResult r = run(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, kBanner + kHelpScreen);
    EXPECT_EQ(r.err,
              c.named.empty()
                  ? ""
                  : "tovran-vpn: flags go before the command word; ignored: " + c.named + "\n");
  }
}

// A command that does its work: standard output is byte for byte that of
// the same command without the flags after its word, which still go unused.
class FlagsAfterTheWord : public E2eTest {};

TEST_F(FlagsAfterTheWord, LeaveTheCommandsOutputAsItWas) {
  service_.route("GET", "/api/servers", {.body = R"({"servers":[{"id":"de-fra-01"}]})"});
  const std::string warning =
      "tovran-vpn: flags go before the command word; ignored: --api -h --proto\n";
  const RunResult plain = run({"servers"});
  const RunResult late = run({"servers", "--api", "http://127.0.0.1:9/api", "-h", "--proto=x"});
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(late.err, warning);
  EXPECT_EQ(late.exitStatus, 0);
  EXPECT_EQ(late.out, plain.out);
  // Both asked the service that TOVRANE_API_URL names, not the flag's.
  EXPECT_EQ(service_.requests().size(), 2u);

  // Login with its flags after the word still prompts (here: empty input).
  const RunResult login = run({"login", "--email", "a@b.test", "--pass=secret"});
  EXPECT_EQ(login.err, "tovran-vpn: flags go before the command word; ignored: --email --pass\n");
  EXPECT_EQ(login.out, run({"login"}).out);
  EXPECT_EQ(service_.requests().size(), 2u);
}

TEST_F(FrontEnd, HelpFlagPrintsTheUsageListingOnStandardError) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"--h"},
      {"-help"},
      {"--help"},
      {"-help=x"},
      {"--h="},
      {"-h", "--bogus"},  // parsing stops at the help flag
      {"-h", "help"},
      {"--proto=x", "-api", "y", "--help", "status"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(describeArgs(args));
    const RunResult r = run(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usageListing(binaryPath()));
  }
}

TEST_F(FrontEnd, MalformedCommandLinesExitWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "flag provided but not defined: -bogus"},
      {{"-bogus=1", "help"}, "flag provided but not defined: -bogus"},
      {{"--API=http://127.0.0.1:9/api"}, "flag provided but not defined: -API"},
      {{"-Proto", "x"}, "flag provided but not defined: -Proto"},
      {{"-H"}, "flag provided but not defined: -H"},
      {{"--helpme"}, "flag provided but not defined: -helpme"},
      {{"--proto=x", "-x", "help"}, "flag provided but not defined: -x"},
      {{"--api"}, "flag needs an argument: -api"},
      {{"-email"}, "flag needs an argument: -email"},
      {{"--pass"}, "flag needs an argument: -pass"},
      {{"--proto=x", "-proto"}, "flag needs an argument: -proto"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"---"}, "bad flag syntax: ---"},
      {{"--api", "x", "---api=y", "help"}, "bad flag syntax: ---api=y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describeArgs(c.args));
    const RunResult r = run(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n" + usageListing(binaryPath()));
  }
}

TEST_F(FrontEnd, UsageListingNamesArgumentZeroAsInvoked) {
  const std::vector<std::string> names = {"tovran-vpn", "./bin/tovran-vpn", "", "name with spaces",
                                          "-h"};
  for (const std::string& name : names) {
    SCOPED_TRACE("argv0: [" + name + "]");
    const RunResult help = run({"--help"}, name);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, usageListing(name));
    const RunResult bad = run({"--nope"}, name);
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(bad.err, "flag provided but not defined: -nope\n" + usageListing(name));
    // Argument zero is never taken for a flag or a command word.
    const RunResult word = run({"help"}, name);
    EXPECT_EQ(word.exitStatus, 0);
    EXPECT_EQ(word.out, kBanner + kHelpScreen);
  }
}

TEST_F(FrontEnd, StartsWithoutAnyArgumentVector) {
  // With no arguments at all the dashboard launcher runs; an empty PATH
  // directory keeps it from finding a browser opener.
  const TempDir emptyPath;
  RunOptions options;
  options.emptyArgv = true;
  options.env["PATH"] = emptyPath.path();
  options.env["TOVRANE_API_URL"] = service_.baseUrl();
  const RunResult r = sandbox_.run(options);
  ASSERT_EQ(r.spawnError, "");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(r.out.starts_with(kBanner)) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tovran::e2e
