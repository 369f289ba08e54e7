// Signals that interrupt the program: a guard that lets a command put the
// terminal back before an interrupting signal ends the process, and the
// connect command's wait for Ctrl+C or SIGTERM.
#pragma once

#include <signal.h>

#include <functional>

namespace tovran {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back and
// delivered through a descriptor. When one arrives, `onInterrupt` runs and
// the signal then ends the process as it would have without the guard.
class InterruptGuard {
 public:
  explicit InterruptGuard(std::function<void()> onInterrupt);
  // Lets a signal that arrived meanwhile end the process (after
  // `onInterrupt`), then puts the signal mask back.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Readable when a signal is pending.
  int fd() const { return fd_; }
  // Handles a pending signal, if any; does not return when there is one.
  void handlePending();

 private:
  std::function<void()> onInterrupt_;
  int fd_ = -1;
  sigset_t oldMask_{};
};

// From this call on, SIGINT and SIGTERM are held pending (one slot each)
// instead of ending the process. The hold is never released: signals after
// the one taken are discarded when the process ends.
void holdInterrupts();

// Takes one held SIGINT or SIGTERM, waiting for it if none is pending yet.
void waitForInterrupt();

}  // namespace tovran
