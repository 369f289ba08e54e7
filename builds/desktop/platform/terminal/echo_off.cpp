#include "platform/terminal/echo_off.hpp"

namespace tovran {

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
  active_ = false;
}

}  // namespace tovran
