/*
 * Turns a test's arguments into a run of the program: options() aims the child at the fake
 * service, run() passes that to the sandbox, and runClean() adds the clean-exit check. The put
 * functions write the session file under the sandbox home.
 */
#include "e2e_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <utility>

namespace tovran::e2e {

void expectCleanExit(const RunResult& r) {
  EXPECT_EQ(r.spawnError, "");
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
}

std::string describeArgs(const std::vector<std::string>& args) {
  std::string out = "args:";
  for (const std::string& a : args) out += " [" + a + "]";
  return out;
}

void E2eTest::SetUp() {
  // A fatal failure in SetUp makes GoogleTest skip the test body.
  ASSERT_TRUE(service_.ok()) << service_.error();
  ASSERT_FALSE(sandbox_.home().empty());
}

RunOptions E2eTest::options(std::vector<std::string> args, const Env& env) const {
  RunOptions o;
  o.args = std::move(args);
  o.env["TOVRANE_API_URL"] = service_.baseUrl();
  // Applied after the default, so a test can replace or remove TOVRANE_API_URL too.
  for (const auto& [name, value] : env) o.env[name] = value;
  return o;
}

RunResult E2eTest::run(std::vector<std::string> args, const Env& env) const {
  return sandbox_.run(options(std::move(args), env));
}

RunResult E2eTest::runClean(std::vector<std::string> args, const Env& env) const {
  RunResult r = run(std::move(args), env);
  expectCleanExit(r);
  return r;
}

void E2eTest::putSession(const std::string& text) const {
  std::filesystem::create_directories(sessionDir());
  std::ofstream(sessionPath(), std::ios::binary | std::ios::trunc) << text;
}

void E2eTest::putToken(const std::string& token) const {
  // The token is pasted in unescaped: a quote or backslash in it would change the JSON.
  putSession(R"({"accessToken":")" + token + R"("})");
}

}  // namespace tovran::e2e
