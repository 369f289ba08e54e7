#include "platform/terminal/hidden_line.hpp"

#include <unistd.h>

#include <optional>

#include "platform/process/signals.hpp"
#include "platform/terminal/echo_off.hpp"

namespace tovran {

HiddenLine readHiddenLine(LineReader& reader, int fd) {
  HiddenLine result;
  if (isatty(fd) == 0) {
    result.line = reader.readLine();
    return result;
  }
  // The guard comes first so that no signal can end or stop the process
  // between switching the echo off and watching for signals. Stopped
  // (Ctrl+Z), the process hands the terminal back in the user's mode;
  // continued, it switches the echo off again and reads on.
  std::optional<EchoOff> echo;
  InterruptGuard guard(
      [&echo] {
        if (echo) echo->restore();
      },
      StopActions{[&echo] {
                    if (echo) echo->suspend();
                  },
                  [&echo] {
                    if (echo) echo->resume();
                  }});
  guard.withTerminalStops([&echo, fd] { echo.emplace(fd); });
  result.line = reader.readLine(&guard);
  echo->restore();
  result.echoWasOff = true;
  return result;
}

}  // namespace tovran
