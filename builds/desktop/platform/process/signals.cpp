#include "platform/process/signals.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace tovran {

namespace {

sigset_t signalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  return set;
}

}  // namespace

InterruptGuard::InterruptGuard(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
  const sigset_t set = signalSet({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
  sigprocmask(SIG_BLOCK, &set, &oldMask_);
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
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
  if (onInterrupt_) onInterrupt_();
  // Let the signal take its default course, as if it had never been held.
  std::signal(sig, SIG_DFL);
  const sigset_t one = signalSet({sig});
  ::raise(sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + sig);  // only if the signal did not end the process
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
