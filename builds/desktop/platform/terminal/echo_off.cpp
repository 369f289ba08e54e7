/*
 * Keeps echo off between a save and a restore of the terminal settings, with two flags making
 * repeated or unmatched calls harmless.
 */
#include "platform/terminal/echo_off.hpp"

namespace tovran {

EchoOff::EchoOff(int fd) : fd_(fd) {
  switchOff();
}

EchoOff::~EchoOff() {
  restore();
}

void EchoOff::switchOff() {
  if (tcgetattr(fd_, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
}

void EchoOff::restore() {
  if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  active_ = false;
  suspended_ = false;
}

void EchoOff::suspend() {
  if (!active_) return;
  restore();
  // Set after restore(), which clears this flag; otherwise resume() would do nothing.
  suspended_ = true;
}

void EchoOff::resume() {
  if (!suspended_) return;
  suspended_ = false;
  switchOff();
}

}  // namespace tovran
