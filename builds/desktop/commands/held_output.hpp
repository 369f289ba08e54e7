// Printed text held back until it is known whether it is to be printed at
// all, for output made while its input is still being read (the rows of a
// list rendered as its entries are read, when the table is shown only if
// the whole input turns out usable).
//
// Memory is bounded by the input: at most as many bytes are held as the
// input has, but never less than 1 MiB, so short inputs are always held.
// Text that might pass that bound is not held: everything held is dropped
// at once, further text is ignored, and the caller makes the text again
// (for instance in a second reading of the input) and prints it directly.
// The buffer is reserved whole when the first text arrives, so it never
// moves or grows while text is added.
#pragma once

#include <cstddef>
#include <string>

#include "common/escapes.hpp"
#include "common/printer.hpp"
#include "common/screen_text.hpp"

namespace tovran {

class HeldOutput {
 public:
  // Text for `printer`, made from an input of `inputBytes` bytes.
  HeldOutput(Printer& printer, std::size_t inputBytes);
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Holds `screen` in exactly the form the printer would write it, or
  // drops everything when it might pass the bound.
  void add(const ScreenText& screen) {
    // Checked before the text is added, against the most it can become
    // when printed, so the held text never outgrows what was reserved.
    if (dropped_ || held_.size() + escapes::kMaskedGrowth * screen.size() > limit_ ||
        held_.capacity() < limit_) {
      addFirstOrLast(screen);
      return;
    }
    printer_.appendPrinted(held_, screen);
  }

  // False once text was dropped: add() then ignores what it is given, so
  // a caller may skip making it.
  bool holding() const { return !dropped_; }

  // Forgets what was held or dropped and holds again from nothing (the
  // input is being read anew).
  void restart();

  // Prints what is held and returns true; returns false, printing
  // nothing, when text was dropped.
  bool release();

  // The most bytes held at once: the input's size, or 1 MiB.
  std::size_t limit() const { return limit_; }

 private:
  // add() for the text that reserves the buffer or passes the bound.
  void addFirstOrLast(const ScreenText& screen);

  Printer& printer_;
  std::size_t limit_;
  std::string held_;  // as it will be written
  bool dropped_ = false;
};

}  // namespace tovran
