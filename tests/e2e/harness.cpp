#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "child_report.hpp"

extern char** environ;

namespace tovran::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Blocks SIGPIPE in this thread for the guard's lifetime and discards one
// raised meanwhile, so writing to a pipe or socket whose reader is gone
// fails with EPIPE instead of ending the test.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      const timespec zero{};
      while (sigtimedwait(&pipeOnly, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_{};
  bool wasPending_ = false;
};

// Reads what is available on a non-blocking descriptor. False at end of
// file or on an error other than EAGAIN (a pseudo-terminal master reports
// EIO once no slave is open).
bool readAvailable(int fd, std::string& into) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Sends `sig` to the process behind a process descriptor, or to `pid`
// without one.
void sendSignal(int pidFd, pid_t pid, int sig) {
#ifdef SYS_pidfd_send_signal
  if (pidFd >= 0 && ::syscall(SYS_pidfd_send_signal, pidFd, sig, nullptr, 0) == 0) return;
#else
  (void)pidFd;
#endif
  ::kill(pid, sig);
}

// Closes every descriptor from `from` up. Runs in the child between fork
// and exec, so only async-signal-safe calls.
void closeFrom(int from) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, from, ~0U, 0) == 0) return;
#endif
  const long maxFd = ::sysconf(_SC_OPEN_MAX);
  for (long fd = from; fd < (maxFd > 0 ? maxFd : 1024); ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void childFail(int errorPipe) {
  const int e = errno;
  ssize_t ignored = ::write(errorPipe, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

// Reads one report of the child reporter; false at end of file.
bool readReport(int fd, ChildReport& report) {
  char* p = reinterpret_cast<char*>(&report);
  std::size_t left = sizeof report;
  while (left > 0) {
    const ssize_t n = ::read(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool isSanitizerVariable(std::string_view name) {
  return name.starts_with("ASAN_") || name.starts_with("UBSAN_") || name.starts_with("LSAN_");
}

}  // namespace

const std::string& binaryPath() {
  static const std::string path = TOVRAN_BINARY;
  return path;
}

namespace {

const std::string& childReporterPath() {
  static const std::string path = TOVRAN_CHILD_REPORTER;
  return path;
}

}  // namespace

// ---------------------------------------------------------------- environment

std::map<std::string, std::string> baseEnvironment(const std::string& home) {
  std::map<std::string, std::string> env{
      {"PATH", "/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"TZ", "UTC"},
      {"HOME", home},
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, eq);
    if (isSanitizerVariable(name)) env[std::string(name)] = std::string(entry.substr(eq + 1));
  }
  return env;
}

// ---------------------------------------------------------------- Process

namespace {

// Texts and the null-terminated array of pointers to them that execve
// takes, made before fork: after it only async-signal-safe calls are
// allowed.
class ExecStrings {
 public:
  explicit ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;

  char* const* data() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The child's environment: the base one with RunOptions::env applied.
std::vector<std::string> childEnvironment(const RunOptions& options, const std::string& home) {
  std::map<std::string, std::string> envMap = baseEnvironment(home);
  for (const auto& [name, value] : options.env) {
    if (value) {
      envMap[name] = *value;
    } else {
      envMap.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : envMap) out.push_back(name + "=" + value);
  return out;
}

// The child reporter's arguments (child_reporter.cpp): how it reports,
// the program, and the program's own argument vector.
std::vector<std::string> reporterArguments(const RunOptions& options, const std::string& program) {
  const bool terminal = options.stdinIsTerminal || options.stdoutIsTerminal;
  std::vector<std::string> out = {childReporterPath(), terminal ? "tty" : "-", program};
  if (!options.emptyArgv) {
    out.push_back(options.argv0.value_or(program));
    out.insert(out.end(), options.args.begin(), options.args.end());
  }
  return out;
}

}  // namespace

// The child's sides of its descriptors, closed in the parent once the
// child has them (or the start failed).
struct Process::ChildSides {
  int in = -1, out = -1, err = -1, slave = -1, report = -1;
  int errorPipe[2] = {-1, -1};

  ChildSides() = default;
  ChildSides(const ChildSides&) = delete;
  ChildSides& operator=(const ChildSides&) = delete;
  ~ChildSides() { closeAll(); }
  void closeAll() {
    for (int* fd : {&in, &out, &err, &slave, &report, &errorPipe[0], &errorPipe[1]}) closeFd(*fd);
  }
};

Process::Process(const RunOptions& options, const std::string& defaultHome) {
  std::string home = defaultHome;
  if (home.empty()) {
    scratch_.emplace();
    home = scratch_->path();
    if (home.empty()) {
      spawnError_ = "cannot make a scratch directory";
      return;
    }
  }
  const std::string program = options.program.value_or(binaryPath());
  const ExecStrings envp(childEnvironment(options, home));
  const ExecStrings argv(reporterArguments(options, program));
  const std::string cwd = options.cwd.empty() ? home : options.cwd;

  ChildSides sides;
  const bool streamsOpen = options.stdinIsTerminal || options.stdoutIsTerminal
                               ? openTerminal(options, sides)
                               : openInputPipe(options, sides);
  if (!streamsOpen || !openOutputAndReportPipes(options, sides)) {
    sides.closeAll();
    closeFds();
    return;
  }
  spawn(program, argv.data(), envp.data(), cwd, sides);
  if (started()) pendingIn_ = options.stdinData;
}

bool Process::failStart(const std::string& what) {
  spawnError_ = what + ": " + std::strerror(errno);
  return false;
}

// Standard input is the slave side of a new pseudo-terminal (and standard
// output too, when asked for), 80 columns by 24 lines.
bool Process::openTerminal(const RunOptions& options, ChildSides& sides) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    return failStart("pseudo-terminal");
  }
  sides.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (sides.slave < 0) return failStart("open " + std::string(name));
  const winsize size{24, 80, 0, 0};
  ::ioctl(sides.slave, TIOCSWINSZ, &size);
  if (options.stdoutIsTerminal) {
    termios t{};
    if (::tcgetattr(sides.slave, &t) == 0) {
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(sides.slave, TCSANOW, &t);
    }
  }
  sides.in = ::fcntl(sides.slave, F_DUPFD_CLOEXEC, 0);
  if (sides.in < 0) return failStart("dup");
  setNonBlocking(master_);
  return true;
}

// Standard input is a pipe when there is text to write or an empty pipe
// is asked for, else the null device.
bool Process::openInputPipe(const RunOptions& options, ChildSides& sides) {
  if (options.stdinData.empty() && options.stdinFromDevNull) {
    sides.in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return sides.in >= 0 || failStart("open /dev/null");
  }
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return failStart("pipe");
  sides.in = p[0];
  stdinFd_ = p[1];
  setNonBlocking(stdinFd_);
  return true;
}

// Standard output (a pipe, or the terminal), standard error, the
// reporter's reports and the pipe that carries a failed exec's errno.
bool Process::openOutputAndReportPipes(const RunOptions& options, ChildSides& sides) {
  int p[2];
  if (options.stdoutIsTerminal) {
    sides.out = ::fcntl(sides.slave, F_DUPFD_CLOEXEC, 0);
    if (sides.out < 0) return failStart("dup");
  } else {
    if (::pipe2(p, O_CLOEXEC) != 0) return failStart("pipe");
    stdoutFd_ = p[0];
    sides.out = p[1];
    if (options.stdoutReaderGone) closeFd(stdoutFd_);
  }
  if (::pipe2(p, O_CLOEXEC) != 0) return failStart("pipe");
  stderrFd_ = p[0];
  sides.err = p[1];
  if (stdoutFd_ >= 0) setNonBlocking(stdoutFd_);
  setNonBlocking(stderrFd_);
  if (::pipe2(p, O_CLOEXEC) != 0) return failStart("pipe");
  reportFd_ = p[0];
  sides.report = p[1];
  if (::pipe2(sides.errorPipe, O_CLOEXEC) != 0) return failStart("pipe");
  return true;
}

// Forks the child reporter, which starts the program in a session of its
// own, and waits for its first report: the program's process ID.
void Process::spawn(const std::string& program, char* const* argv, char* const* envp,
                    const std::string& cwd, ChildSides& sides) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    failStart("fork");
    sides.closeAll();
    closeFds();
    return;
  }
  if (pid == 0) {
    // Child: it becomes the child reporter.
    if (::dup2(sides.in, STDIN_FILENO) < 0 || ::dup2(sides.out, STDOUT_FILENO) < 0 ||
        ::dup2(sides.err, STDERR_FILENO) < 0) {
      childFail(sides.errorPipe[1]);
    }
    // The reporter's descriptors, by way of copies above them so that
    // neither move overwrites the other's source.
    const int errorCopy = ::fcntl(sides.errorPipe[1], F_DUPFD, kChildReportFd + 1);
    const int reportCopy = ::fcntl(sides.report, F_DUPFD, kChildReportFd + 1);
    if (errorCopy < 0 || reportCopy < 0 || ::dup2(errorCopy, kStartErrorFd) < 0 ||
        ::dup2(reportCopy, kChildReportFd) < 0) {
      childFail(sides.errorPipe[1]);
    }
    closeFrom(kChildReportFd + 1);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    if (::chdir(cwd.c_str()) != 0) childFail(kStartErrorFd);
    ::execve(argv[0], argv, envp);
    childFail(kStartErrorFd);
  }

  // Parent.
  reporterPid_ = pid;
  const int errorRead = std::exchange(sides.errorPipe[0], -1);
  sides.closeAll();
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(errorRead, &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  ::close(errorRead);
  ChildReport started;
  if (n > 0 || !readReport(reportFd_, started)) {
    spawnError_ = "cannot run " + program + ": " +
                  (n > 0 ? std::strerror(childErrno) : "the child reporter ended early");
    int status = 0;
    ::waitpid(reporterPid_, &status, 0);
    reporterPid_ = -1;
    closeFds();
    return;
  }
  pid_ = started.pid;
  pidFd_ = openPidFd(reporterPid_);
  programFd_ = openPidFd(pid_);
}

Process::~Process() {
  if (pid_ > 0 && !exited_) killGroupAndReap();
  closeFds();
}

Process::Process(Process&& other) noexcept {
  moveFrom(other);
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !exited_) killGroupAndReap();
    closeFds();
    moveFrom(other);
  }
  return *this;
}

void Process::moveFrom(Process& other) noexcept {
  scratch_ = std::move(other.scratch_);
  other.scratch_.reset();
  pid_ = std::exchange(other.pid_, -1);
  reporterPid_ = std::exchange(other.reporterPid_, -1);
  pidFd_ = std::exchange(other.pidFd_, -1);
  programFd_ = std::exchange(other.programFd_, -1);
  reportFd_ = std::exchange(other.reportFd_, -1);
  stdinFd_ = std::exchange(other.stdinFd_, -1);
  stdoutFd_ = std::exchange(other.stdoutFd_, -1);
  stderrFd_ = std::exchange(other.stderrFd_, -1);
  master_ = std::exchange(other.master_, -1);
  exited_ = other.exited_;
  status_ = other.status_;
  maxRssKb_ = other.maxRssKb_;
  closeStdinWhenWritten_ = other.closeStdinWhenWritten_;
  masterReadable_ = other.masterReadable_;
  pendingIn_ = std::move(other.pendingIn_);
  out_ = std::move(other.out_);
  err_ = std::move(other.err_);
  tty_ = std::move(other.tty_);
  outMark_ = other.outMark_;
  errMark_ = other.errMark_;
  ttyMark_ = other.ttyMark_;
  spawnError_ = std::move(other.spawnError_);
}

void Process::closeFds() {
  closeFd(pidFd_);
  closeFd(programFd_);
  closeFd(reportFd_);
  closeFd(stdinFd_);
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
  closeFd(master_);
}

// The reporter ends right after the program; its last report says how the
// program ended. Without one (the reporter itself was killed) the
// reporter's own end stands in.
void Process::reap(bool block) {
  if (reporterPid_ <= 0 || exited_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(reporterPid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == reporterPid_ || (r < 0 && errno == ECHILD)) {
    exited_ = true;
    status_ = status;
    ChildReport ended;
    if (r == reporterPid_ && readReport(reportFd_, ended) && ended.ended == 1) {
      status_ = ended.status;
      maxRssKb_ = ended.maxRssKb;
    }
    closeFd(pidFd_);
    closeFd(programFd_);
    closeFd(reportFd_);
  }
}

void Process::killGroupAndReap() {
  // The program leads its own process group; anything it started goes too.
  ::kill(-pid_, SIGKILL);
  sendSignal(programFd_, pid_, SIGKILL);
  reap(true);
}

void Process::drainAll() {
  if (stdoutFd_ >= 0 && !readAvailable(stdoutFd_, out_)) closeFd(stdoutFd_);
  if (stderrFd_ >= 0 && !readAvailable(stderrFd_, err_)) closeFd(stderrFd_);
  // The master stays open after the last slave closes: its settings can
  // still be asked for.
  if (master_ >= 0 && masterReadable_ && !readAvailable(master_, tty_)) masterReadable_ = false;
}

bool Process::conditionMet(Until until, std::string_view needle, bool echoOn) {
  switch (until) {
    case Until::Exit:
      return exited_;
    case Until::StdoutNeedle:
    case Until::StderrNeedle:
    case Until::TerminalNeedle: {
      const std::string& text = until == Until::StdoutNeedle   ? out_
                                : until == Until::StderrNeedle ? err_
                                                               : tty_;
      std::size_t& mark = until == Until::StdoutNeedle   ? outMark_
                          : until == Until::StderrNeedle ? errMark_
                                                         : ttyMark_;
      const std::size_t at = text.find(needle, mark);
      if (at == std::string::npos) return false;
      mark = at + needle.size();
      return true;
    }
    case Until::StdinWritten:
      return pendingIn_.empty();
    case Until::Echo:
      return terminalEcho() == echoOn;
  }
  return false;
}

bool Process::pump(Until until, std::string_view needle, int timeoutMs, bool echoOn) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  SigpipeGuard guard;
  for (;;) {
    // Input: pending text goes to the pipe or the terminal master.
    const int inFd = master_ >= 0 ? master_ : stdinFd_;
    if (!pendingIn_.empty() && inFd >= 0) {
      const ssize_t n = ::write(inFd, pendingIn_.data(), pendingIn_.size());
      if (n > 0) {
        pendingIn_.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        pendingIn_.clear();  // the reader is gone
      }
    } else if (!pendingIn_.empty()) {
      pendingIn_.clear();
    }
    if (pendingIn_.empty() && closeStdinWhenWritten_) closeFd(stdinFd_);

    drainAll();
    if (conditionMet(until, needle, echoOn)) return true;
    if (exited_) {
      // Only what the child wrote before it ended counts; descendants that
      // still hold the pipes are not waited for.
      drainAll();
      return conditionMet(until, needle, echoOn);
    }
    const int left = remainingMs(deadline);
    if (left == 0) return false;

    std::vector<pollfd> fds;
    if (stdoutFd_ >= 0) fds.push_back({stdoutFd_, POLLIN, 0});
    if (stderrFd_ >= 0) fds.push_back({stderrFd_, POLLIN, 0});
    if (master_ >= 0 && masterReadable_) fds.push_back({master_, POLLIN, 0});
    if (!pendingIn_.empty() && inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
    if (pidFd_ >= 0) fds.push_back({pidFd_, POLLIN, 0});
    // Without a process descriptor the exit is polled for; the echo setting
    // has no event at all.
    int wait = left;
    if (pidFd_ < 0 || until == Until::Echo) wait = std::min(wait, 5);
    ::poll(fds.data(), fds.size(), wait);
    reap(false);
  }
}

bool Process::readStdoutUntil(std::string_view needle, int timeoutMs) {
  return pump(Until::StdoutNeedle, needle, timeoutMs);
}

bool Process::readStderrUntil(std::string_view needle, int timeoutMs) {
  return pump(Until::StderrNeedle, needle, timeoutMs);
}

bool Process::readTerminalUntil(std::string_view needle, int timeoutMs) {
  return pump(Until::TerminalNeedle, needle, timeoutMs);
}

bool Process::writeStdin(std::string_view data, int timeoutMs) {
  if (master_ < 0 && stdinFd_ < 0) return false;
  pendingIn_.append(data);
  return pump(Until::StdinWritten, {}, timeoutMs);
}

void Process::closeStdin() {
  closeStdinWhenWritten_ = true;
  if (pendingIn_.empty()) {
    closeFd(stdinFd_);
  } else {
    pump(Until::StdinWritten, {}, 0);
  }
}

std::optional<bool> Process::terminalEcho() const {
  if (master_ < 0) return std::nullopt;
  termios t{};
  // On Linux the master reports the terminal's settings.
  if (::tcgetattr(master_, &t) != 0) return std::nullopt;
  return (t.c_lflag & ECHO) != 0;
}

bool Process::waitForTerminalEcho(bool on, int timeoutMs) {
  if (master_ < 0) return false;
  return pump(Until::Echo, {}, timeoutMs, on);
}

void Process::signal(int sig) {
  if (pid_ > 0 && !exited_) sendSignal(programFd_, pid_, sig);
}

RunResult Process::wait(int timeoutMs) {
  RunResult result;
  result.spawnError = spawnError_;
  if (pid_ <= 0) return result;
  if (!pump(Until::Exit, {}, timeoutMs)) {
    result.timedOut = true;
    killGroupAndReap();
  }
  drainAll();
  if (master_ >= 0 && masterReadable_) {
    // Output the child wrote to its terminal just before it ended may still
    // be on its way to the master side; the master reports EIO once it has
    // all been read and no slave is open. Descendants can keep the slave
    // open, so this waits only briefly.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(200);
    while (master_ >= 0 && masterReadable_ && remainingMs(deadline) > 0) {
      pollfd pfd{master_, POLLIN, 0};
      if (::poll(&pfd, 1, remainingMs(deadline)) <= 0) break;
      drainAll();
    }
  }
  result.out = out_;
  result.err = err_;
  result.tty = tty_;
  if (WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.termSignal = WTERMSIG(status_);
  result.maxRssKb = maxRssKb_;
  return result;
}

// ---------------------------------------------------------------- run

RunResult run(const RunOptions& options) {
  Process p(options);
  if (!p.started()) return p.wait(0);
  if (!options.stdinIsTerminal && !options.stdoutIsTerminal) p.closeStdin();
  return p.wait(options.timeoutMs);
}

RunResult Sandbox::run(const RunOptions& options) const {
  Process p(options, home());
  if (!p.started()) return p.wait(0);
  if (!options.stdinIsTerminal && !options.stdoutIsTerminal) p.closeStdin();
  return p.wait(options.timeoutMs);
}

Process Sandbox::start(const RunOptions& options) const {
  return Process(options, home());
}

// ---------------------------------------------------------------- sessions

namespace {

// Whether a process that has not ended (zombies have) is in the session.
bool sessionHasLiveMembers(pid_t sessionId) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(it->path() / "stat");
    std::string stat;
    if (!std::getline(statFile, stat)) continue;  // gone meanwhile
    // "pid (name) state ppid pgrp session ...": the name may hold anything.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    std::istringstream fields(stat.substr(nameEnd + 1));
    char state = 0;
    long parent = 0, group = 0, session = 0;
    if (fields >> state >> parent >> group >> session && session == sessionId && state != 'Z') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool waitUntilSessionIsOver(pid_t sessionId, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (sessionHasLiveMembers(sessionId)) {
    if (remainingMs(deadline) == 0) return false;
    ::poll(nullptr, 0, 10);
  }
  return true;
}

}  // namespace tovran::e2e
