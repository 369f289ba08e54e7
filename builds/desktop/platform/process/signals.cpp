#include "platform/process/signals.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <utility>

namespace tovran {

namespace {

sigset_t signalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  return set;
}

bool isStopSignal(int sig) {
  return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

// Whether `sig` would take its default action now (not ignored, not
// caught).
bool takesDefaultAction(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

}  // namespace

InterruptGuard::InterruptGuard(std::function<void()> onInterrupt, StopActions stops)
    : onInterrupt_(std::move(onInterrupt)), stops_(std::move(stops)) {
  // A signal that is ignored stays ignored: held back, it would still
  // arrive through the descriptor and then end or stop the process.
  held_ = signalSet({});
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (takesDefaultAction(sig)) sigaddset(&held_, sig);
  }
  if (stops_.beforeStop || stops_.afterContinue) {
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
      if (takesDefaultAction(sig)) sigaddset(&held_, sig);
    }
  }
  sigprocmask(SIG_BLOCK, &held_, &oldMask_);
  fd_ = signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK);
}

InterruptGuard::~InterruptGuard() {
  handlePending();
  if (fd_ >= 0) ::close(fd_);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
}

void InterruptGuard::handlePending() {
  if (fd_ < 0) return;
  signalfd_siginfo info{};
  if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
  const int sig = static_cast<int>(info.ssi_signo);
  if (isStopSignal(sig)) {
    stopFor(sig);
    return;
  }
  if (onInterrupt_) onInterrupt_();
  // Let the signal take its default course, as if it had never been held.
  std::signal(sig, SIG_DFL);
  const sigset_t one = signalSet({sig});
  ::raise(sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + sig);  // only if the signal did not end the process
}

void InterruptGuard::stopFor(int sig) {
  if (stops_.beforeStop) stops_.beforeStop();
  // The signal is raised again and let through: its default action stops
  // the process here, and the call returns once the process is continued.
  const sigset_t one = signalSet({sig});
  ::raise(sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  sigprocmask(SIG_BLOCK, &one, nullptr);
  if (stops_.afterContinue) withTerminalStops(stops_.afterContinue);
}

void InterruptGuard::withTerminalStops(const std::function<void()>& step) {
  const sigset_t ttou = signalSet({SIGTTOU});
  const bool held = sigismember(&held_, SIGTTOU) == 1;
  if (held) sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
  step();
  if (held) sigprocmask(SIG_BLOCK, &ttou, nullptr);
}

void ignoreBrokenPipe() {
  std::signal(SIGPIPE, SIG_IGN);
}

void ignoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void holdInterrupts() {
  const sigset_t set = signalSet({SIGINT, SIGTERM});
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void waitForInterrupt() {
  const sigset_t set = signalSet({SIGINT, SIGTERM});
  while (sigwaitinfo(&set, nullptr) < 0 && errno == EINTR) {
  }
}

}  // namespace tovran
