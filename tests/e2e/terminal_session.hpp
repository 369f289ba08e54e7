// One program started on a pseudo-terminal of its own, the way a terminal
// emulator starts a shell: the terminal is its controlling terminal and
// its standard input, output and error, and it leads a new session. The
// test types at the terminal and reads what it displays.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovran::e2e {

class TerminalSession {
 public:
  struct Options {
    std::string program;
    // Argument zero first.
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::string cwd = "/";
    // Output post-processing off, so the bytes written arrive as they are
    // (no line feed turned into CR LF).
    bool rawOutput = false;
  };

  explicit TerminalSession(const Options& options) { start(options); }
  ~TerminalSession() {
    if (pid_ > 0 && !ended_) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // The terminal's settings as the programs on it see them.
  std::optional<termios> settings() const {
    termios t{};
    if (::tcgetattr(master_, &t) != 0) return std::nullopt;
    return t;
  }
  std::optional<bool> echo() const {
    const auto t = settings();
    if (!t) return std::nullopt;
    return (t->c_lflag & ECHO) != 0;
  }

  // Types `text` at the terminal.
  bool type(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(master_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pump(50);
        continue;
      }
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until the display holds `needle` past the end of the previous
  // match. False on time-out or at the end of the output.
  bool readUntil(std::string_view needle, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::size_t at = shown_.find(needle, mark_);
      if (at != std::string::npos) {
        mark_ = at + needle.size();
        return true;
      }
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero() || closed_) return false;
      pump(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    }
  }

  // Waits until the terminal's echo is `on`; false on time-out.
  bool waitForEcho(bool on, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (echo() != on) {
      if (Clock::now() >= deadline) return false;
      pump(20);
    }
    return true;
  }

  // Waits for the program to end, reading what it displays until then;
  // its wait status, or nullopt when it is still running after
  // `timeoutMs`.
  std::optional<int> wait(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        ended_ = true;
        status_ = status;
        break;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      pump(20);
    }
    while (!closed_ && pump(0)) {
    }
    return status_;
  }

  // Everything the terminal displayed so far.
  const std::string& shown() const { return shown_; }

 private:
  using Clock = std::chrono::steady_clock;

  void start(const Options& options) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      error_ = "pseudo-terminal";
      return;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
      error_ = std::string("open ") + name;
      return;
    }
    const winsize size{24, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    if (options.rawOutput) {
      termios t{};
      if (::tcgetattr(slave, &t) == 0) {
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave, TCSANOW, &t);
      }
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : options.env) envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string program = options.program;
    const std::string cwd = options.cwd;

    pid_ = ::fork();
    if (pid_ < 0) {
      error_ = "fork";
      ::close(slave);
      return;
    }
    if (pid_ == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGCHLD}) {
        ::signal(sig, SIG_DFL);
      }
      if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 || ::dup2(slave, 0) < 0 ||
          ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
        ::_exit(126);
      }
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(slave);
  }

  // Reads what is there, waiting up to `timeoutMs` for something; false
  // when nothing came.
  bool pump(int timeoutMs) {
    if (closed_) return false;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      shown_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    closed_ = true;  // EIO: no process has the terminal open any more
    return false;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  bool closed_ = false;
  int status_ = 0;
  std::string shown_;
  std::size_t mark_ = 0;
  std::string error_;
};

}  // namespace tovran::e2e
