#include "common/printer.hpp"

#include <unistd.h>

#include "common/console.hpp"

namespace tovran {

namespace {

// Gathered text goes out once it reaches this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

constexpr char kHex[] = "0123456789abcdef";

bool needsMask(unsigned char b) {
  return (b < 0x20 && b != '\t' && b != '\n') || b == 0x7F || b == 0xC2;
}

}  // namespace

void appendMasked(std::string& out, std::string_view value) {
  std::size_t clean = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (!needsMask(b)) continue;
    if (b == 0xC2) {
      // U+0080-U+009F are C2 80 to C2 9F; other C2 sequences are text.
      if (i + 1 >= value.size()) continue;
      const auto next = static_cast<unsigned char>(value[i + 1]);
      if (next < 0x80 || next > 0x9F) continue;
      out.append(value, clean, i - clean);
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0xF];
      clean = ++i + 1;
      continue;
    }
    out.append(value, clean, i - clean);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
    clean = i + 1;
  }
  out.append(value, clean, value.size() - clean);
}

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
    appendMasked(held, text.substr(span.begin, span.end - span.begin));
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
      std::string_view slice = text.substr(0, kBlockBytes);
      // A C1 control's two bytes stay in one slice.
      if (slice.size() < text.size() && static_cast<unsigned char>(slice.back()) == 0xC2) {
        slice = text.substr(0, slice.size() + 1);
      }
      appendMasked(buffer_, slice);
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
  console::writeAll(fd_, text);
}

}  // namespace tovran
