// Printed text held back until it is known whether it is to be printed at
// all, for output made while its input is still being read (the rows of a
// list rendered as its entries arrive, when the table is shown only if the
// whole input turns out usable).
//
// Text is written straight into what is held, in exactly the form the
// printer would write it (outside values masked on a terminal). The first
// `memoryBound` bytes (16 MiB unless told otherwise) stay in memory, in
// one buffer reserved when the first text arrives, so it never moves or
// grows; what comes after goes on, in blocks of 1 MiB, into an unnamed
// temporary file in $TMPDIR or /tmp. When no such file can be made, or a
// write to it fails (no space, a file-size limit, an I/O error), the file
// keeps what was written to it whole and the rest stays in memory: no
// byte is lost or held twice.
//
// Everything held, memory and file together, is bounded by `limit`: text
// that would pass it is not held, and from then on the output holds
// nothing and refuses() names the limit; release() then prints nothing.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/escapes.hpp"
#include "common/printer.hpp"
#include "common/screen_text.hpp"
#include "platform/files/temporary_file.hpp"

namespace tovran {

// The most held text kept in memory while a file can take the rest.
inline constexpr std::size_t kHeldInMemory = std::size_t{16} << 20;
// The most text held in all, unless told otherwise: the same 64 MiB that
// caps an answer, so that rows never hold more than their answer may be.
inline constexpr std::size_t kHeldLimit = std::size_t{64} << 20;

class HeldOutput {
 public:
  // Text for `printer`; what passes `memoryBound` goes to a file made in
  // `spillDirectory`; nothing past `limit` is held.
  explicit HeldOutput(Printer& printer, std::size_t memoryBound = kHeldInMemory,
                      std::string spillDirectory = files::temporaryDirectory(),
                      std::size_t limit = kHeldLimit);
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // The program's own text.
  void own(std::string_view s) {
    if (used_ + s.size() <= fastEnd_) {
      if (!s.empty()) std::memcpy(memory_.get() + used_, s.data(), s.size());
      used_ += s.size();
    } else {
      put(s);
    }
  }
  // A value from outside, masked on a terminal.
  void outside(std::string_view s) {
    if (!masks_) {
      own(s);
    } else if (used_ + escapes::kMaskedGrowth * s.size() <= fastEnd_) {
      // Checked against the most it can become when masked, so the held
      // text never outgrows what was reserved.
      scratch_.clear();
      escapes::appendMasked(scratch_, s);
      own(scratch_);
    } else {
      putMasked(s);
    }
  }
  // `n` spaces.
  void spaces(std::size_t n) {
    if (used_ + n <= fastEnd_) {
      if (n != 0) std::memset(memory_.get() + used_, ' ', n);
      used_ += n;
    } else {
      putSpaces(n);
    }
  }
  // Room for up to `most` bytes of printed text written straight in, for
  // text that needs no masking (none is masked unless on a terminal):
  // where to write it, or nullptr when it is to go through own(),
  // outside() and spaces() instead (masked, past the memory bound, or
  // refused). commit() then says where the text written there ends.
  char* room(std::size_t most) {
    if (!masks_ && used_ + most <= fastEnd_) return memory_.get() + used_;
    return roomAfterReserving(most);
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - memory_.get()); }
  // A number in decimal.
  void number(std::int64_t n) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    own(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
  }
  // Holds `screen` as print(screen) would write it.
  void add(const ScreenText& screen);

  // Forgets everything held and holds again from nothing (what was
  // rendered so far is void). A refusal stays.
  void restart();

  // Prints everything held, in the order it was added, and holds nothing
  // afterwards.
  void release();

  // Empty while everything given was held; else why not ("held output
  // larger than the limit of ..."), from the text that passed the limit on.
  const std::string& refuses() const { return refusal_; }

  // Bytes held, memory and file together.
  std::size_t heldBytes() const;

 private:
  // Text in printed form that did not fit the reserved buffer's fast path.
  void put(std::string_view printed);
  // The buffer reserved when nothing has been held yet; then room().
  char* roomAfterReserving(std::size_t most);
  void reserveMemory();
  // Makes ready for writing what `more` bytes after the held text need,
  // 256 KiB at a time and each step in one go, within the memory bound,
  // and lets the fast path reach that far.
  void extendFastPath(std::size_t more);
  void putMasked(std::string_view value);
  void putSpaces(std::size_t n);
  // Moves the block gathered past the memory bound into the file, when
  // there is one or one can be made; else it stays in memory.
  void spill();
  void refuse();

  Printer& printer_;
  bool masks_;
  std::size_t memoryBound_;
  std::size_t limit_;
  std::string spillDirectory_;
  // The first text, up to the bound, as it will be written: used_ bytes of
  // memory_, which is reserved whole when the first text arrives.
  std::unique_ptr<char[]> memory_;
  std::size_t used_ = 0;
  std::size_t fastEnd_ = 0;  // used_ may grow to this on the fast path (0: never)
  std::size_t ready_ = 0;    // bytes of memory_ made ready for writing
  bool spilling_ = false;    // text has gone past the bound: the rest goes after it
  // Text past the bound not (yet) in the file, in blocks of 1 MiB: one
  // while the file takes them, all that come after once it fails, so the
  // text held in memory never moves and never needs room twice.
  std::vector<std::string> blocks_;
  std::size_t blockBytes_ = 0;  // bytes in blocks_
  std::optional<files::TemporaryFile> file_;
  bool fileFailed_ = false;  // none could be made, or a write failed: hold in memory
  std::string scratch_;      // a slice of a long outside value, masked
  std::string refusal_;
};

}  // namespace tovran
