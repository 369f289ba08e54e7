// The dashboard launcher as a user meets it: which xdg-open it starts
// through PATH (and which it refuses), what the started opener gets, what
// the terminal shows, and that the program does not wait for the opener.
// The openers are small shell scripts that write down how they were
// started.
#include "expected/dashboard.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;

// Writes `content` to `path` and gives it the permission bits `perms`.
void writeFileWithMode(const fs::path& path, const std::string& content, fs::perms perms) {
  writeFile(path.string(), content);
  fs::permissions(path, perms);
}

// An executable script named xdg-open in `dir`. It first prints to both of
// its output streams, so anything that leaked to the terminal is there
// before its record appears; then it writes to `record` its arguments,
// where its standard streams lead, its working directory, whether it
// started with SIGPIPE or SIGXFSZ ignored (the program ignores both for
// itself only) and its process ID; then it runs `tail`. The record is written under another name
// and renamed, so it is never seen half written. The script names every program by its full path,
// as PATH may not lead to them.
class FakeOpener {
 public:
  FakeOpener(const fs::path& dir, fs::path record, const std::string& tail = "")
      : record_(std::move(record)) {
    const std::string part = record_.string() + ".part";
    writeFileWithMode(dir / "xdg-open",
                      "#!/bin/sh\n"
                      "echo 'opener output'\n"
                      "echo 'opener errors' >&2\n"
                      "in=$(/usr/bin/readlink /proc/$$/fd/0)\n"
                      "out=$(/usr/bin/readlink /proc/$$/fd/1)\n"
                      "err=$(/usr/bin/readlink /proc/$$/fd/2)\n"
                      "ignored=$(/bin/sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
                      "pipe=default\n"
                      "[ $((0x$ignored & 0x1000)) -ne 0 ] && pipe=ignored\n"
                      "fsize=default\n"
                      "[ $((0x$ignored & 0x1000000)) -ne 0 ] && fsize=ignored\n"
                      "{\n"
                      "  printf 'argc=%s\\n' \"$#\"\n"
                      "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                      "  printf 'stdin=%s\\nstdout=%s\\nstderr=%s\\n' \"$in\" \"$out\" \"$err\"\n"
                      "  printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
                      "  printf 'sigpipe=%s\\n' \"$pipe\"\n"
                      "  printf 'sigxfsz=%s\\n' \"$fsize\"\n"
                      "  printf 'pid=%s\\n' \"$$\"\n"
                      "} > '" +
                          part + "'\n" + "/bin/mv '" + part + "' '" + record_.string() + "'\n" +
                          tail,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec);
  }

  bool started() const { return fs::exists(record_); }

  // Polls for the record, at most `timeoutMs`.
  bool waitForRecord(int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!started()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The record without its last line, the process ID.
  std::string recordWithoutPid() const {
    const std::string r = readFile(record_.string()).value_or("");
    const std::size_t at = r.rfind("pid=");
    return at == std::string::npos ? r : r.substr(0, at);
  }

  pid_t pid() const {
    const std::string r = readFile(record_.string()).value_or("");
    const std::size_t at = r.rfind("pid=");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(r.substr(at + 4)));
  }

 private:
  fs::path record_;
};

std::string expectedRecord(const std::string& cwd) {
  return "argc=1\narg=" + kDashboardUrl +
         "\nstdin=/dev/null\nstdout=/dev/null\nstderr=/dev/null\ncwd=" +
         fs::canonical(cwd).string() + "\nsigpipe=default\nsigxfsz=default\n";
}

class Dashboard : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    for (const TempDir* d : {&records_, &emptyDir_, &notExecutableDir_, &directoryDir_}) {
      ASSERT_FALSE(d->path().empty());
    }
    // Things named xdg-open that are not programs; the search passes them by.
    writeFileWithMode(fs::path(notExecutableDir_.path()) / "xdg-open",
                      "#!/bin/sh\n/usr/bin/touch '" + records_.file("not-executable") + "'\n",
                      fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(fs::path(directoryDir_.path()) / "xdg-open");
  }

  void TearDown() override {
    // The launcher talks to no service.
    EXPECT_TRUE(service_.requests().empty());
  }

  TempDir records_;
  TempDir emptyDir_;
  TempDir notExecutableDir_;
  TempDir directoryDir_;
};

TEST_F(Dashboard, OpenerFoundOnPathGetsTheUrlAndStaysOffTheTerminal) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> apiEnv{};
  };
  const std::vector<Case> cases = {
      {{"gui"}},
      {{"web"}},
      {{"dashboard"}},
      {{"DashBoard"}},
      {{}},
      {{"--proto=tor_stealth"}},
      {{"--pass", "secret"}},  // a password alone does not mean login
      {{"--email="}},
      {{"--api", service_.baseUrl(), "gui"}},
      {{"web"}, service_.baseUrl()},
      {{"gui", "--bogus", service_.baseUrl(), "extra"}},  // words after it are left alone
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(describeArgs(c.args));
    const TempDir bin;
    const FakeOpener opener(bin.path(), records_.file("opener-" + std::to_string(n++)));
    // Entries that hold no usable xdg-open come first and are passed over.
    RunOptions options;
    options.args = c.args;
    options.env["PATH"] = "/nonexistent:" + emptyDir_.path() + ":" + notExecutableDir_.path() +
                          ":" + directoryDir_.path() + ":" + bin.path() + ":/usr/bin:/bin";
    if (c.apiEnv) options.env["TOVRANE_API_URL"] = *c.apiEnv;
    Sandbox sandbox;
    Process p = sandbox.start(options);
    ASSERT_TRUE(p.started()) << p.spawnError();
    const RunResult r = p.wait(10000);
    expectCleanExit(r);
    ASSERT_EQ(r.out, kBanner + kLaunching);
    // The opener runs in the program's session until it has written its
    // record.
    ASSERT_TRUE(waitUntilSessionIsOver(p.pid(), 10000)) << "the opener did not end";
    ASSERT_TRUE(opener.started());
    EXPECT_EQ(opener.recordWithoutPid(), expectedRecord(sandbox.home()));
  }
  EXPECT_FALSE(fs::exists(records_.file("not-executable")));
}

TEST_F(Dashboard, FallbackLineWhenNoOpenerMayBeStarted) {
  // PATH text with "{cwd}" and "{bin}" standing for the working directory
  // and for an absolute directory that holds its own opener; "{empty}",
  // "{noexec}" and "{broken}" for directories with no xdg-open, with a
  // non-executable one, and with one whose interpreter does not exist.
  // Every case has an opener in its working directory too.
  struct Case {
    std::string name;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"nothing on PATH", "{empty}"},
      {"missing directory", "/nonexistent"},
      {"non-executable file", "{noexec}"},
      {"opener that cannot be executed", "{broken}"},
      {"PATH unset", std::nullopt},
      {"PATH empty", ""},
      {"dot", "."},
      {"dot slash", "./"},
      {"empty entry first", ":{empty}"},
      {"empty entry last", "{empty}:"},
      {"empty entry between", "{empty}::/nonexistent"},
      {"relative directory", "sub"},
      {"dot ahead of a directory with an opener", ".:{bin}"},
      {"empty entry ahead of a directory with an opener", ":{bin}"},
      {"relative directory ahead of a directory with an opener", "sub:{bin}"},
  };
  const TempDir broken;
  writeFileWithMode(fs::path(broken.path()) / "xdg-open", "#!/nonexistent/interpreter\n",
                    fs::perms::owner_all);

  // Directories live until the end. An opener the program started runs in
  // its session (as the test above shows), so once nothing is left there,
  // every opener wrongly started has left its record.
  std::deque<TempDir> dirs;  // references stay valid as it grows
  std::vector<FakeOpener> openers;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir& cwd = dirs.emplace_back();
    const TempDir& bin = dirs.emplace_back();
    fs::create_directory(fs::path(cwd.path()) / "sub");
    openers.emplace_back(cwd.path(), records_.file("cwd-" + std::to_string(n)));
    openers.emplace_back(fs::path(cwd.path()) / "sub", records_.file("sub-" + std::to_string(n)));
    openers.emplace_back(bin.path(), records_.file("bin-" + std::to_string(n)));
    ++n;

    RunOptions options;
    options.args = {"gui"};
    options.cwd = cwd.path();
    if (c.path) {
      std::string path = *c.path;
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"{bin}", bin.path()},
                                     {"{empty}", emptyDir_.path()},
                                     {"{noexec}", notExecutableDir_.path()},
                                     {"{broken}", broken.path()}}) {
        if (const std::size_t at = path.find(from); at != std::string::npos) {
          path.replace(at, from.size(), to);
        }
      }
      options.env["PATH"] = path;
    } else {
      options.env["PATH"] = std::nullopt;
    }
    Sandbox sandbox;
    Process p = sandbox.start(options);
    ASSERT_TRUE(p.started()) << p.spawnError();
    const RunResult r = p.wait(10000);
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + kLaunching + kOpenInBrowser);
    EXPECT_TRUE(waitUntilSessionIsOver(p.pid(), 10000)) << "something started is still running";
  }
  for (const auto& entry : fs::directory_iterator(records_.path())) {
    ADD_FAILURE() << "an opener was started: " << entry.path();
  }
}

// The opener sleeps a minute; the program ends by itself long before.
TEST_F(Dashboard, ProgramEndsWithoutWaitingForTheOpener) {
  const TempDir bin;
  const FakeOpener opener(bin.path(), records_.file("slow"), "exec /bin/sleep 60\n");
  RunOptions options;
  options.args = {"web"};
  options.env["PATH"] = bin.path();
  Sandbox sandbox;
  Process p = sandbox.start(options);
  ASSERT_TRUE(p.started()) << p.spawnError();
  const RunResult r = p.wait(20000);
  ASSERT_TRUE(opener.waitForRecord(10000));
  // The sleeping opener is ours to end.
  const pid_t pid = opener.pid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);

  expectCleanExit(r);
  EXPECT_EQ(r.out, kBanner + kLaunching);
}

}  // namespace
}  // namespace tovran::e2e
