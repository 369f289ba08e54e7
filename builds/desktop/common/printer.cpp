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

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a slice of `text` that would end at `mark` ends instead so that it
// cuts no UTF-8 sequence short: past the continuation bytes that the
// sequence begun before `mark` still takes (at most its own remaining
// length), so whatever follows is left whole for the next slice.
std::size_t sliceEnd(std::string_view text, std::size_t mark) {
  for (std::size_t back = 1; back <= 3 && back <= mark; ++back) {
    const auto b = static_cast<unsigned char>(text[mark - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length <= back) return mark;
    const std::size_t stop = std::min(text.size(), mark - back + length);
    std::size_t end = mark;
    while (end < stop && isContinuation(text[end])) ++end;
    return end;
  }
  return mark;
}

}  // namespace

Printer::Printer(int fd) : Printer(fd, ::isatty(fd) == 1) {}

Printer::Printer(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

Printer::~Printer() {
  flush();
}

void Printer::print(const ScreenText& screen) {
  const std::string& text = screen.text();
  if (!terminal_) {
    append(text, false);
    return;
  }
  std::size_t at = 0;
  for (const ScreenText::Span& span : screen.outsideSpans()) {
    append(std::string_view(text).substr(at, span.begin - at), false);
    append(std::string_view(text).substr(span.begin, span.end - span.begin), true);
    at = span.end;
  }
  append(std::string_view(text).substr(at), false);
}

void Printer::appendPrinted(std::string& held, const ScreenText& screen) const {
  const std::string_view text = screen.text();
  if (!terminal_) {
    held.append(text);
    return;
  }
  std::size_t at = 0;
  for (const ScreenText::Span& span : screen.outsideSpans()) {
    held.append(text.substr(at, span.begin - at));
    escapes::appendMasked(held, text.substr(span.begin, span.end - span.begin));
    at = span.end;
  }
  held.append(text.substr(at));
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
          text.size() <= kBlockBytes ? text : text.substr(0, sliceEnd(text, kBlockBytes));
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
