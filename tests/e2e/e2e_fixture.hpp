// The base of the end-to-end fixtures: one fake account service and one
// private home per test, a way to run the program against them, and the
// check every ordinary run ends with.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {

// Changes to a child's environment: a value sets a variable, nullopt
// removes it.
using Env = std::map<std::string, std::optional<std::string>>;

// It started, ended by itself with status 0, and wrote nothing on standard
// error.
void expectCleanExit(const RunResult& r);

// "args: [a] [b] ...", for a trace.
std::string describeArgs(const std::vector<std::string>& args);

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The fake service's API base.
  std::string api() const { return service_.baseUrl(); }

  // Options for running the program with `args` in the sandbox, with
  // TOVRANE_API_URL aimed at the fake service (an --api flag among the
  // arguments wins over it, as always).
  RunOptions options(std::vector<std::string> args, const Env& env = {}) const;
  // Runs the program to its end.
  RunResult run(std::vector<std::string> args, const Env& env = {}) const;
  // Runs it and checks that it ended cleanly.
  RunResult runClean(std::vector<std::string> args, const Env& env = {}) const;

  // $HOME/.tovrane and the session file in it.
  std::string sessionDir() const { return sandbox_.home() + "/.tovrane"; }
  std::string sessionPath() const { return sessionDir() + "/session.json"; }
  // Writes `text` as the session file, making its directory when missing.
  void putSession(const std::string& text) const;
  // A signed-in user: a session file that holds only this token.
  void putToken(const std::string& token) const;

  FakeService service_;
  Sandbox sandbox_;
};

}  // namespace tovran::e2e
