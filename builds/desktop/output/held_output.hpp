// Printed text held back until it is known whether it is to be printed at
// all, for output made while its input is still being read (the rows of a
// list rendered as its entries arrive, when the table is shown only if the
// whole input turns out usable).
//
// The text is held in exactly the form the printer would write it. The
// first `memoryBound` bytes (16 MiB unless told otherwise) stay in memory,
// in one buffer reserved when the first text arrives, so it never moves
// or grows; text past that goes on into an unnamed temporary file in
// $TMPDIR or /tmp, written in blocks of 1 MiB, and release() copies it
// out in blocks of that size. When no such file can be made, or a write
// to it fails, the rest is held in memory instead: nothing is ever lost,
// only the bound on memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/escapes.hpp"
#include "common/printer.hpp"
#include "common/screen_text.hpp"
#include "platform/files/temporary_file.hpp"

namespace tovran {

// The most held text kept in memory while a file can take the rest.
inline constexpr std::size_t kHeldInMemory = std::size_t{16} << 20;

class HeldOutput {
 public:
  // Text for `printer`; what passes `memoryBound` goes to a file made in
  // `spillDirectory`.
  explicit HeldOutput(Printer& printer, std::size_t memoryBound = kHeldInMemory,
                      std::string spillDirectory = files::temporaryDirectory());
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Holds `screen` in exactly the form the printer would write it.
  void add(const ScreenText& screen) {
    // Checked before the text is added, against the most it can become
    // when printed, so the held text never outgrows what was reserved.
    if (spilling_ || held_.size() + escapes::kMaskedGrowth * screen.size() > memoryBound_ ||
        held_.capacity() < memoryBound_) {
      addPastFastPath(screen);
      return;
    }
    printer_.appendPrinted(held_, screen);
  }

  // Forgets everything held and holds again from nothing (what was
  // rendered so far is void).
  void restart();

  // Prints everything held, in the order it was added, and holds nothing
  // afterwards.
  void release();

 private:
  // add() for the text that reserves the buffer or goes past it.
  void addPastFastPath(const ScreenText& screen);
  // Moves the text gathered past the bound into the file, when there is
  // one or one can be made.
  void spill();

  Printer& printer_;
  std::size_t memoryBound_;
  std::string spillDirectory_;
  std::string held_;       // the first text, up to the bound, as it will be written
  bool spilling_ = false;  // text has gone past the bound: the rest goes after it
  std::string pending_;    // text past the bound, on its way to the file
  std::optional<files::TemporaryFile> file_;
  bool fileFailed_ = false;  // none could be made, or a write failed: hold in memory
};

}  // namespace tovran
