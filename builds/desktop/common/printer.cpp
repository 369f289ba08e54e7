#include "common/printer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/escapes.hpp"
#include "common/text.hpp"

namespace tovran {

namespace {

// Gathered text goes out once it reaches this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

Printer::Printer(int fd) : Printer(fd, ::isatty(fd) == 1) {}

Printer::Printer(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

Printer::~Printer() {
  flush();
}

void Printer::print(const ScreenText& screen) {
  screen.forEachPart(
      [this](std::string_view part, bool isOutside) { append(part, isOutside && terminal_); });
}

void Printer::own(std::string_view text) {
  append(text, false);
}

void Printer::outside(std::string_view value) {
  append(value, terminal_);
}

void Printer::append(std::string_view text, bool mask) {
  if (mask) {
    // Masked in slices, so a long value never needs a second whole copy.
    while (!text.empty()) {
      // A UTF-8 sequence is never split between two slices, or its two
      // halves would each be shown as bytes that are not UTF-8.
      const std::string_view slice =
          text.size() <= kBlockBytes ? text : text.substr(0, escapes::sliceEnd(text, kBlockBytes));
      escapes::appendMasked(buffer_, slice);
      text.remove_prefix(slice.size());
      if (buffer_.size() >= kBlockBytes) flush();
    }
    return;
  }
  if (buffer_.size() + text.size() < kBlockBytes) {
    buffer_.append(text);
    return;
  }
  // A long text goes out as it is, without being copied into the buffer.
  flush();
  if (text.size() >= kBlockBytes) {
    writeOut(text);
  } else {
    buffer_.append(text);
  }
}

void Printer::flush() {
  if (buffer_.empty()) return;
  writeOut(buffer_);
  buffer_.clear();
}

void Printer::writeOut(std::string_view text) {
  // Goes on after interrupted or partial writes; a failed write drops the
  // rest of this text silently, and later text is tried again. Once the
  // reader is gone (EPIPE) nothing can ever arrive, so nothing more is
  // tried.
  while (!text.empty() && !readerGone_) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      readerGone_ = errno == EPIPE;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tovran
