// Signals that interrupt or stop the program: a guard that lets a command
// put the terminal back before an interrupting signal ends the process or a
// stop signal stops it (and set it again once continued), and the connect
// command's wait for Ctrl+C or SIGTERM.
#pragma once

#include <signal.h>

#include <functional>

namespace tovran {

// What a guard does when a stop signal arrives: before the process stops,
// and once it is continued.
struct StopActions {
  std::function<void()> beforeStop;
  std::function<void()> afterContinue;
};

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored:
// a shell starts a background job with SIGINT and SIGQUIT ignored, and they
// stay so) are held back and delivered through a descriptor. When one
// arrives, `onInterrupt` runs and the signal then ends the process as it
// would have without the guard.
//
// With stop actions, SIGTSTP, SIGTTIN and SIGTTOU (those not ignored) are
// held back the same way: when one arrives, `beforeStop` runs, the process
// stops as it would have without the guard, and `afterContinue` runs once
// it is continued. `afterContinue` runs with SIGTTOU let through, so that a
// process continued in the background that sets the terminal's mode stops
// there until it is in the foreground again.
class InterruptGuard {
 public:
  explicit InterruptGuard(std::function<void()> onInterrupt, StopActions stops = {});
  // Lets a signal that arrived meanwhile take its course (after its
  // actions), then puts the signal mask back.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Readable when a signal is pending.
  int fd() const { return fd_; }
  // Handles a pending signal, if any; does not return after an
  // interrupting one.
  void handlePending();

  // Runs `step` with SIGTTOU let through: a step that sets the terminal's
  // mode while the process is in the background stops the process until
  // it is in the foreground, as it would without the guard.
  void withTerminalStops(const std::function<void()>& step);

 private:
  void stopFor(int sig);

  std::function<void()> onInterrupt_;
  StopActions stops_;
  int fd_ = -1;
  sigset_t held_{};
  sigset_t oldMask_{};
};

// From this call on, a write to a pipe or socket whose reader is gone fails
// with EPIPE instead of ending the process with SIGPIPE. An ignored signal
// stays ignored across exec: whatever starts another program puts SIGPIPE
// back at its default action for it (see startDesktopOpener).
void ignoreBrokenPipe();

// From this call on, a write past the file-size limit (RLIMIT_FSIZE, as
// `ulimit -f` sets it) fails with EFBIG instead of ending the process with
// SIGXFSZ. It stays ignored across exec in the same way: whatever starts
// another program puts SIGXFSZ back at its default action for it.
void ignoreFileSizeSignal();

// From this call on, SIGINT and SIGTERM are held pending (one slot each)
// instead of ending the process. The hold is never released: signals after
// the one taken are discarded when the process ends.
void holdInterrupts();

// Takes one held SIGINT or SIGTERM, waiting for it if none is pending yet.
void waitForInterrupt();

}  // namespace tovran
