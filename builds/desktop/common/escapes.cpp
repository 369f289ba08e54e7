#include "common/escapes.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace tovran::escapes {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The high half of the byte picks the first digit and the low half the second: 0x1B with kLowerHex
// gives 1 and b.
void appendEscaped(std::string& out, const char* prefix, unsigned char b, const char* hex) {
  out += prefix;
  out += hex[b >> 4];
  out += hex[b & 0xF];
}

bool isControl(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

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

void appendMasked(std::string& out, std::string_view value) {
  std::size_t clean = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < value.size();) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x80) {
      // A carriage return is not exempt, so 0x0D comes out as \x0d.
      if (isControl(b) && b != '\t' && b != '\n') {
        out.append(value, clean, i - clean);
        appendEscaped(out, "\\x", b, kLowerHex);
        clean = i + 1;
      }
      ++i;
      continue;
    }
    const text::Decoded d = text::decodeUtf8(value.substr(i));
    if (!d.valid) {
      // A byte that is not part of well-formed UTF-8 (a lone 0x9B is the
      // one-byte CSI of 8-bit terminals).
      out.append(value, clean, i - clean);
      appendEscaped(out, "\\x", b, kUpperHex);
      clean = i + 1;
    } else if (d.codePoint <= 0x9F) {
      // U+0080-U+009F, the C1 controls.
      out.append(value, clean, i - clean);
      appendEscaped(out, "\\u00", static_cast<unsigned char>(d.codePoint), kLowerHex);
      clean = i + d.length;
    }
    i += d.length;
  }
  // When nothing was escaped, clean is still 0 and this one append copies the whole value.
  out.append(value, clean, value.size() - clean);
}

std::string quotedInMessage(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const text::Decoded d = text::decodeUtf8(value.substr(i));
    const auto b = static_cast<unsigned char>(value[i]);
    if (!d.valid || isControl(b)) {
      const char* named = b == '\n' ? "\\n" : b == '\r' ? "\\r" : b == '\t' ? "\\t" : nullptr;
      if (named != nullptr) {
        out += named;
      } else {
        appendEscaped(out, "\\x", b, kLowerHex);
      }
      ++i;
      continue;
    }
    // Doubling the backslash keeps a backslash followed by n in the value apart from the \n
    // written for a line feed.
    if (b == '"' || b == '\\') out += '\\';
    out.append(value.substr(i, d.length));
    i += d.length;
  }
  return out;
}

std::string describeByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  // The lower bound leaves out the space, which is named 0x20.
  if (b > 0x20 && b < 0x7F) return std::string("\"") + c + "\"";
  std::string out;
  appendEscaped(out, "0x", b, kUpperHex);
  return out;
}

}  // namespace tovran::escapes
