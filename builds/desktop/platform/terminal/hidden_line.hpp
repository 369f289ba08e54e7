// A line typed without echo: the password prompt's answer. On a terminal
// the echo is off while the line is read and back on after it, also when a
// signal ends the process meanwhile; when a stop signal (Ctrl+Z) stops it,
// the user's mode is put back for the while, and the echo goes off again
// once the process is continued. Elsewhere the line is read as it is.
#pragma once

#include <string>

#include "common/result.hpp"
#include "platform/terminal/line_reader.hpp"

namespace tovran {

struct HiddenLine {
  Result<std::string, LineTooLong> line = std::string();
  // Whether the echo was switched off: the user's line feed was not shown,
  // so the caller ends the prompt's line itself.
  bool echoWasOff = false;
};

// Reads one line from `reader`, whose descriptor is `fd`, with echo off when
// `fd` is a terminal.
HiddenLine readHiddenLine(LineReader& reader, int fd);

}  // namespace tovran
