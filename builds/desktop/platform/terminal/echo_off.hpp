// Switching a terminal's echo off while a password is typed.
#pragma once

#include <termios.h>

namespace tovran {

// Switches a terminal's echo off for its lifetime (nothing happens when
// `fd` is not a terminal).
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Puts the saved settings back now, for good (safe to call more than
  // once).
  void restore();

  // Puts the saved settings back for a while: the process is about to
  // stop and hand the terminal back to the user.
  void suspend();
  // After suspend(): switches the echo off again, from the terminal's
  // settings as they are now (they may have been changed meanwhile), and
  // saves those for restore().
  void resume();

 private:
  // Saves the terminal's settings and switches its echo off.
  void switchOff();

  int fd_;
  termios saved_{};
  bool active_ = false;
  bool suspended_ = false;
};

}  // namespace tovran
