// The password prompt under a real interactive shell with job control:
// Ctrl+Z at the prompt hands the terminal back in the user's mode, `fg`
// (also after a `bg` that stops the program again at the terminal) takes
// it up with the echo off, the password typed then never shows, and the
// terminal's mode after the program ends is the one it had before.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/login.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "terminal_session.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

const std::string kPassword = "Zq9-pw-Lk2";
const std::string kShellPrompt = "PS> ";
const std::string kLoginBody =
    R"({"user":{"name":"Ada Lovelace","plan":"pro"},"tokens":{"accessToken":"tok-123"}})";

// The one child of process `parent` (the job the shell runs), else -1.
pid_t onlyChild(pid_t parent) {
  const std::string path =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  std::ifstream in(path);
  pid_t child = -1;
  in >> child;
  return child;
}

// The state letter of process `pid` in /proc (T when stopped), else 0.
char processState(pid_t pid) {
  const std::string all = readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? '\0' : all[close + 2];
}

// How often process `pid` has been switched out so far: it grows each
// time the process runs and then waits or stops.
long contextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) {
      total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

// Waits until process `pid` is stopped, after running again when
// `afterSwitches` is given (its context switches then): false on time-out.
bool waitUntilStopped(pid_t pid, int timeoutMs, long afterSwitches = -1) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (processState(pid) == 'T' && contextSwitches(pid) > afterSwitches) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

using PasswordJobControl = E2eTest;

TEST_F(PasswordJobControl, CtrlZAndFgKeepThePasswordHiddenAndTheModeAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> shell;
    // Continued in the background first: it stops again at the terminal,
    // which keeps the user's mode.
    bool bgFirst;
  };
  const std::vector<Case> cases = {
      {"bash, fg", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, false},
      {"bash, bg then fg", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, true},
      // dash keeps the mode that a stopped job leaves behind, so the mode at
      // its prompt is the one the program handed back.
      {"dash, fg", {"/bin/dash", "-i"}, false},
      {"dash, bg then fg", {"/bin/dash", "-i"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.clearRequests();
    service_.route("POST", "/api/auth/login", {.body = kLoginBody});
    std::filesystem::remove(sessionPath());

    TerminalSession::Options o;
    o.program = c.shell.front();
    o.argv = c.shell;
    for (const auto& [key, value] : baseEnvironment(sandbox_.home())) o.env[key] = value;
    o.env["PS1"] = kShellPrompt;
    o.env["TERM"] = "dumb";
    o.env["HISTFILE"] = "/dev/null";
    o.env["TOVRANE_API_URL"] = api();
    o.cwd = sandbox_.home();
    TerminalSession t(o);
    ASSERT_TRUE(t.started()) << t.error();
    ASSERT_TRUE(t.readUntil(kShellPrompt, 10000)) << t.shown();

    ASSERT_TRUE(t.type("stty -g > before\n"));
    ASSERT_TRUE(t.readUntil(kShellPrompt, 10000)) << t.shown();
    ASSERT_TRUE(t.type(binaryPath() + " login\n"));
    ASSERT_TRUE(t.readUntil(kEmailPrompt, 10000)) << t.shown();
    ASSERT_TRUE(t.type("ada@example.com\n"));
    ASSERT_TRUE(t.readUntil(kPasswordPrompt, 10000)) << t.shown();
    ASSERT_TRUE(t.waitForEcho(false, 5000)) << "echo still on at the password prompt";
    const pid_t program = onlyChild(t.pid());
    ASSERT_GT(program, 0);

    // Ctrl+Z, as the terminal has it.
    const std::optional<termios> mode = t.settings();
    ASSERT_TRUE(mode.has_value());
    ASSERT_TRUE(t.type(std::string(1, static_cast<char>(mode->c_cc[VSUSP]))));
    ASSERT_TRUE(t.readUntil(kShellPrompt, 10000)) << t.shown();
    EXPECT_TRUE(waitUntilStopped(program, 5000));
    EXPECT_EQ(t.echo(), true) << "the user's mode was not handed back";

    if (c.bgFirst) {
      const long switches = contextSwitches(program);
      ASSERT_TRUE(t.type("bg\n"));
      ASSERT_TRUE(t.readUntil(kShellPrompt, 10000)) << t.shown();
      // Continued in the background, it stops again before it touches the
      // terminal: the shell's mode stays as it is.
      EXPECT_TRUE(waitUntilStopped(program, 5000, switches)) << "not stopped again";
      EXPECT_EQ(t.echo(), true) << "echo switched off from the background";
    }

    ASSERT_TRUE(t.type("fg\n"));
    ASSERT_TRUE(t.waitForEcho(false, 5000)) << "echo not off again after fg";
    ASSERT_TRUE(t.type(kPassword + "\n"));
    ASSERT_TRUE(t.readUntil("LOGIN SUCCESSFUL", 20000)) << t.shown();
    ASSERT_TRUE(t.readUntil(kShellPrompt, 10000)) << t.shown();
    ASSERT_TRUE(t.type("stty -g > after\n"));
    ASSERT_TRUE(t.readUntil(kShellPrompt, 10000)) << t.shown();
    ASSERT_TRUE(t.type("exit\n"));
    EXPECT_TRUE(t.wait(10000).has_value());

    EXPECT_EQ(t.shown().find(kPassword), std::string::npos) << t.shown();
    // Nothing printed again on the way back: one prompt for the password.
    EXPECT_EQ(count(t.shown(), kPasswordPrompt), 1u) << t.shown();
    const auto before = readFile(sandbox_.home() + "/before");
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->empty());
    EXPECT_EQ(readFile(sandbox_.home() + "/after"), before);
    const auto requests = service_.requestsTo("POST", "/api/auth/login");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"email":"ada@example.com","password":")" + kPassword + "\"}");
  }
}

}  // namespace
}  // namespace tovran::e2e
