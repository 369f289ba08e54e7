// Running the built tovran-vpn as a child process, the way a user or a
// script would: chosen arguments and environment, input from a pipe, the
// null device or a pseudo-terminal, standard output and standard error
// captured apart, a time limit that ends in SIGKILL.
//
// Every child is started by a small process of its own, the child reporter
// (child_reporter.cpp), which waits for it and reports how it ended and its
// peak memory: a child forked from the test itself would start its peak at
// the test's resident size. The child starts in its own session from an
// empty environment plus
// PATH=/usr/bin:/bin, LANG=C.UTF-8, TZ=UTC and HOME, so nothing of the
// developer's shell (proxies, a real session file, a real terminal) leaks
// in. Sanitizer settings (ASAN_*, UBSAN_*, LSAN_*) are the one exception:
// they are passed on so an instrumented build reports the same way in the
// child as in the test.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"

namespace tovran::e2e {

// Path of the tovran-vpn binary under test.
const std::string& binaryPath();

// The scratch directory every test folder uses (tests/support).
using support::TempDir;

struct RunOptions {
  // The program to run; by default the tovran-vpn binary.
  std::optional<std::string> program;
  // Arguments after argument zero.
  std::vector<std::string> args;
  // Argument zero; by default the program's path.
  std::optional<std::string> argv0;
  // Execute with no argument vector at all (not even argument zero).
  bool emptyArgv = false;
  // Changes to the reset environment: a value sets the variable, nullopt
  // removes it.
  std::map<std::string, std::optional<std::string>> env;
  // Written to standard input, which is then closed (for run(); a Process
  // keeps its input open until closeStdin()).
  std::string stdinData;
  // With no stdinData, standard input is the null device; false gives an
  // empty pipe instead.
  bool stdinFromDevNull = true;
  // Standard input is the slave side of a pseudo-terminal that is also the
  // child's controlling terminal; stdinData goes to the master side.
  bool stdinIsTerminal = false;
  // Standard output goes to that pseudo-terminal too (standard input is then
  // the terminal as well), with output post-processing off so the bytes
  // arrive as written; read them from terminalOutput() / RunResult::tty.
  bool stdoutIsTerminal = false;
  // Standard output is a pipe whose reading end was closed before the
  // start, as after `| head -c0`: every write to it fails with EPIPE (and
  // raises SIGPIPE). Nothing of standard output is read then.
  bool stdoutReaderGone = false;
  // Working directory; by default the run's own scratch directory (HOME).
  std::string cwd;
  int timeoutMs = 20000;
};

struct RunResult {
  std::string out, err;
  // What the pseudo-terminal displayed, when there was one.
  std::string tty;
  // Exit status when the child exited normally, else -1.
  int exitStatus = -1;
  // The signal that ended the child, else 0.
  int termSignal = 0;
  // The time limit passed and the child was killed.
  bool timedOut = false;
  // The child's peak resident set size in KiB, as wait4() reports it to
  // the child reporter: the program's own (and that of any children it
  // waited for), whatever the test held at the start.
  long maxRssKb = 0;
  // Why the child could not be started (empty when it was).
  std::string spawnError;
};

// The environment a child starts from, before RunOptions::env applies.
std::map<std::string, std::string> baseEnvironment(const std::string& home);

// A child process under test. Standard output and standard error are read
// incrementally; standard input stays open for writeStdin() until
// closeStdin() (or, for a terminal, until the child is gone).
class Process {
 public:
  // Starts the binary. HOME and the working directory default to
  // `defaultHome`; when that is empty a scratch directory is made and lives
  // as long as the Process.
  explicit Process(const RunOptions& options, const std::string& defaultHome = {});
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& spawnError() const { return spawnError_; }
  // The program's process ID (not the reporter's).
  pid_t pid() const { return pid_; }

  // Reads until standard output holds `needle` past the end of the previous
  // match (so successive calls follow successive prompts). False on time-out
  // or when the child ended without printing it.
  bool readStdoutUntil(std::string_view needle, int timeoutMs);
  bool readStderrUntil(std::string_view needle, int timeoutMs);
  // The same for what the terminal displayed.
  bool readTerminalUntil(std::string_view needle, int timeoutMs);
  // Everything read so far.
  const std::string& stdoutSoFar() const { return out_; }
  const std::string& stderrSoFar() const { return err_; }

  // Sends text to standard input (the terminal master for a terminal).
  // False when it could not all be written within `timeoutMs`.
  bool writeStdin(std::string_view data, int timeoutMs = 5000);
  // Closes the input pipe: the child reads end of file. For a terminal,
  // write "\x04" at the start of a line instead.
  void closeStdin();

  // The pseudo-terminal master (-1 without a terminal).
  int terminalFd() const { return master_; }
  // Whether the terminal echoes input now; nullopt without a terminal.
  std::optional<bool> terminalEcho() const;
  // Waits until the terminal's echo setting is `on`; false on time-out.
  bool waitForTerminalEcho(bool on, int timeoutMs);
  // What the terminal displayed: echoed input and anything the child wrote
  // to the terminal itself.
  const std::string& terminalOutput() const { return tty_; }

  // Sends `sig` to the child while it has not been reaped.
  void signal(int sig);

  // Waits for the child to end; past `timeoutMs` it is killed with SIGKILL
  // (with everything in its process group).
  // Returns all output read.
  RunResult wait(int timeoutMs);

 private:
  enum class Until { Exit, StdoutNeedle, StderrNeedle, TerminalNeedle, StdinWritten, Echo };
  struct ChildSides;
  // Starting: the child's standard streams, then the fork. Each step that
  // fails says why in spawnError_ and returns false.
  bool openTerminal(const RunOptions& options, ChildSides& sides);
  bool openInputPipe(const RunOptions& options, ChildSides& sides);
  bool openOutputAndReportPipes(const RunOptions& options, ChildSides& sides);
  void spawn(const std::string& program, char* const* argv, char* const* envp,
             const std::string& cwd, ChildSides& sides);
  bool failStart(const std::string& what);
  bool pump(Until until, std::string_view needle, int timeoutMs, bool echoOn = false);
  bool conditionMet(Until until, std::string_view needle, bool echoOn);
  void drainAll();
  void reap(bool block);
  void killGroupAndReap();
  void closeFds();
  void moveFrom(Process& other) noexcept;

  std::optional<TempDir> scratch_;
  pid_t pid_ = -1;
  pid_t reporterPid_ = -1;
  // Process descriptors of the reporter (for its end) and of the program
  // (for signals).
  int pidFd_ = -1;
  int programFd_ = -1;
  // The reporter's reports.
  int reportFd_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  int master_ = -1;
  bool exited_ = false;
  int status_ = 0;
  long maxRssKb_ = 0;
  bool closeStdinWhenWritten_ = false;
  bool masterReadable_ = true;
  std::string pendingIn_;
  std::string out_, err_, tty_;
  std::size_t outMark_ = 0, errMark_ = 0, ttyMark_ = 0;
  std::string spawnError_;
};

// Runs the binary to completion (or the time limit).
RunResult run(const RunOptions& options);

// Waits until no live process is left in the session that `sessionId`
// names: a child's session, once the child has ended, holds just what it
// started and left running (processes that moved to a session of their own
// are not followed). False when one is still there after `timeoutMs`.
bool waitUntilSessionIsOver(pid_t sessionId, int timeoutMs);

// One test's private home: every run shares the same HOME (and working
// directory) unless the options say otherwise, so a session saved by one
// command is seen by the next.
class Sandbox {
 public:
  const std::string& home() const { return home_.path(); }
  RunResult run(const RunOptions& options) const;
  Process start(const RunOptions& options) const;

 private:
  TempDir home_;
};

}  // namespace tovran::e2e
