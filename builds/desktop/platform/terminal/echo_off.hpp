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

  // Puts the saved settings back now (safe to call more than once).
  void restore();

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace tovran
