// Line input from standard input for the login prompts: one buffered
// reader shared by both prompts, echo switched off while a password is
// typed at a terminal, and a guard that puts the terminal back before an
// interrupting signal ends the process.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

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

  int fd() const { return fd_; }
  // Handles a pending signal, if any; does not return when there is one.
  void handlePending();

 private:
  std::function<void()> onInterrupt_;
  int fd_ = -1;
  sigset_t oldMask_{};
};

// Reads lines through a 4096-byte buffer, so input that arrives with one
// line stays buffered for the next.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // Everything up to and including the next line feed, gathered across as
  // many fills as it takes; at end of input (or on a read error) whatever
  // came before it. With a guard, waiting for input also watches for its
  // signals.
  std::string readLine(InterruptGuard* guard = nullptr);

 private:
  bool fill(InterruptGuard* guard);

  int fd_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
};

// Switches a terminal's echo off for its lifetime.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Puts the saved settings back now (safe to call more than once).
  void restore();

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace tovran
