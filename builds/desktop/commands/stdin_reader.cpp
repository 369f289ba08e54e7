/*
 * Reads lines from a descriptor and lets a callback run before a signal ends the process.
 * InterruptGuard blocks the signals and queues them on a descriptor of its own; LineReader polls
 * that beside its input and calls handlePending, which does not return once it has read a signal.
 * EchoOff hides typing until restore or its destructor.
 */
#include "commands/stdin_reader.hpp"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tovran {

namespace {

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

}  // namespace

InterruptGuard::InterruptGuard(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
  const sigset_t set = watchedSignals();
  // Blocked before signalfd, since an unblocked signal would take its usual action instead of
  // waiting to be read.
  sigprocmask(SIG_BLOCK, &set, &oldMask_);
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

InterruptGuard::~InterruptGuard() {
  // A signal still queued must run the callback here; restoring the mask first could end the
  // process without it.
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
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::raise(sig);
  // The raised signal stays pending while blocked; this unblocking delivers it.
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + sig);  // only if the signal did not end the process
}

bool LineReader::fill(InterruptGuard* guard) {
  begin_ = end_ = 0;
  if (done_) return false;
  for (;;) {
    if (guard != nullptr && guard->fd() >= 0) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {guard->fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
      if ((fds[1].revents & POLLIN) != 0) guard->handlePending();
    }
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      done_ = true;  // end of input, or a read error taken as one
      return false;
    }
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

// The newline is kept: input "ab\ncd" gives "ab\n", then "cd", then an empty string, which alone
// means the end.
std::string LineReader::readLine(InterruptGuard* guard) {
  std::string line;
  for (;;) {
    if (begin_ == end_ && !fill(guard)) return line;
    for (std::size_t i = begin_; i < end_; ++i) {
      if (buffer_[i] == '\n') {
        line.append(buffer_.data() + begin_, i + 1 - begin_);
        begin_ = i + 1;
        return line;
      }
    }
    line.append(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_;
  }
}

EchoOff::EchoOff(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
}

EchoOff::~EchoOff() {
  restore();
}

void EchoOff::restore() {
  if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  // Cleared so that the destructor does not set the terminal again after an explicit restore.
  active_ = false;
}

}  // namespace tovran
