// The one writer of standard output. Text is gathered and written in large
// blocks; flush() puts everything gathered so far on the terminal, and the
// commands call it before each moment the user must already see it: before
// a request is sent, a pause, a wait for a signal, reading an answer to a
// prompt, starting another program, and (through the destructor) the end.
//
// When the output is a terminal, outside values (the spans that a
// ScreenText marks) are written with their control characters and stray
// bytes made visible: each byte 0x00-0x1F except TAB and LF, and 0x7F, as
// \xNN (lower-case hex); each C1 control U+0080-U+009F as \u00NN
// (lower-case hex); each byte that is not part of well-formed UTF-8 as
// \xNN (upper-case hex), so a lone 0x9B (the one-byte CSI) never reaches
// the terminal. Through a pipe or into a file every byte is written as
// received. Failed writes are ignored: the text they held is dropped and
// the command goes on; once the descriptor's reader is gone (a pipe or
// socket that nobody reads, EPIPE) nothing more is written to it. The
// program ignores SIGPIPE, so such a write fails instead of ending it.
//
// The printer is the program's output seam: it is the one place that asks
// whether a descriptor is a terminal (isatty) and writes to it (write).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/screen_text.hpp"

namespace tovran {

class Printer {
 public:
  // Writes to `fd`, masking outside values when `fd` is a terminal.
  explicit Printer(int fd);
  // Writes to `fd`, masking outside values when `terminal` is true.
  Printer(int fd, bool terminal);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void print(const ScreenText& screen);
  // Shorthands for a piece of the program's own text and an outside value.
  void own(std::string_view text);
  void outside(std::string_view value);

  void flush();

  // Whether outside values are masked (the output is a terminal): text
  // gathered now and printed later with own() is masked the same way.
  bool masksOutside() const { return terminal_; }

 private:
  void append(std::string_view text, bool isOutside);
  void writeOut(std::string_view text);

  int fd_;
  bool terminal_;
  bool readerGone_ = false;
  std::string buffer_;
};

}  // namespace tovran
