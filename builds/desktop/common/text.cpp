/*
 * Decodes, counts, pads, case-maps, compares and trims UTF-8 text that may hold invalid bytes. The
 * functions that walk text step by the length decodeUtf8 reports, which is never zero, so their
 * loops always advance. Rewriting goes through one shared loop that decodes, maps and encodes each
 * code point. No state is kept between calls.
 */
#include "common/text.hpp"

#include <utf8proc.h>

#include <cstring>

namespace tovran::text {

Decoded decodeUtf8(std::string_view s) {
  // Reads the first byte unchecked, so callers test that bytes remain before they call.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
  // Length 1 makes the caller resume at the very next byte, so a valid character right after a
  // broken lead byte is still found.
  constexpr Decoded bad{0xFFFD, 1, false};
  const Utf8Lead lead = kUtf8Leads[b0];
  if (lead.length == 0 || s.size() < lead.length) return bad;
  // Keeps the lead byte's payload bits: for length 3 the mask is 0x7F >> 3 = 0x0F, so 0xE2 gives
  // 2.
  char32_t cp = b0 & (0x7F >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Only the second byte has a narrowed range: E0 80 fails here because E0 needs at least A0.
    const unsigned char min = i == 1 ? lead.low : 0x80;
    const unsigned char max = i == 1 ? lead.high : 0xBF;
    if (b < min || b > max) return bad;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, lead.length, true};
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decodeUtf8(s.substr(i));
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

namespace {

// Rewrites `s` code point by code point through `map`; invalid bytes
// become U+FFFD.
template <typename Map>
std::string mapCodePoints(std::string_view s, Map map) {
  std::string out;
  // Only a first estimate: an invalid byte grows to the three bytes of U+FFFD.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeUtf8(s.substr(i));
    appendUtf8(out, map(d.codePoint));
    i += d.length;
  }
  return out;
}

}  // namespace

std::string repairUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  return mapCodePoints(s, [](char32_t cp) { return cp; });
}

std::size_t codePointCount(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  std::size_t n = 0;
  while (p < end) {
    // Eight ASCII bytes at a time: none has its top bit set.
    while (end - p >= 8) {
      std::uint64_t word;
      // Copying avoids an unaligned read through a cast pointer.
      std::memcpy(&word, p, sizeof word);
      // A byte beyond ASCII somewhere in the word: the code below takes one code point, then the
      // outer loop tries whole words again.
      if ((word & 0x8080808080808080ULL) != 0) break;
      p += 8;
      n += 8;
    }
    if (p == end) break;
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
    } else {
      p += decodeUtf8(std::string_view(p, static_cast<std::size_t>(end - p))).length;
    }
    ++n;
  }
  return n;
}

std::string padRight(std::string_view s, std::size_t width) {
  std::string out(s);
  const std::size_t n = codePointCount(s);
  // The test also keeps the unsigned subtraction from wrapping when the text is already wider.
  if (n < width) out.append(width - n, ' ');
  return out;
}

char32_t simpleUpper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  // utf8proc maps U+00DF to U+1E9E; the simple mapping keeps it.
  if (cp == 0x00DF) return cp;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

char32_t simpleLower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}

std::string toUpper(std::string_view s) {
  return mapCodePoints(s, simpleUpper);
}

std::string toLower(std::string_view s) {
  return mapCodePoints(s, simpleLower);
}

namespace {

// Dotted capital I and dotless small i map to ASCII letters that do not map
// back to them, so they fold only to themselves.
char32_t foldCase(char32_t cp) {
  if (cp == 0x0130 || cp == 0x0131) return cp;
  // Going up first joins letters that share a capital: final sigma U+03C2 and U+03C3 both reach
  // U+03A3, then U+03C3.
  return simpleLower(simpleUpper(cp));
}

}  // namespace

bool equalFoldFrom(std::string_view a, std::string_view b) {
  // Each side has its own index because matching code points can differ in size: the Kelvin sign
  // takes three bytes, "k" one.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Decoded da = decodeUtf8(a.substr(i));
    const Decoded db = decodeUtf8(b.substr(j));
    if (da.codePoint != db.codePoint && foldCase(da.codePoint) != foldCase(db.codePoint)) {
      return false;
    }
    i += da.length;
    j += db.length;
  }
  // Both must be used up, or a prefix would equal the longer text.
  return i == a.size() && j == b.size();
}

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Decoded d = decodeUtf8(s.substr(begin));
    if (!d.valid || !isUnicodeSpace(d.codePoint)) break;
    begin += d.length;
  }
  std::size_t end = s.size();
  // Walk back to the start of the last code point each time.
  while (end > begin) {
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes, the most a sequence can have, and never
    // into the part trimmed at the front.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Decoded d = decodeUtf8(s.substr(start, end - start));
    // The length must reach exactly to the end: for bytes 20 80 the walk stops at 20, a valid
    // space of length 1, but two bytes remain, so the stray 80 is kept and trimming ends.
    if (!d.valid || d.length != end - start || !isUnicodeSpace(d.codePoint)) break;
    end = start;
  }
  // The result points into the caller's bytes and is empty when all was white space.
  return s.substr(begin, end - begin);
}

}  // namespace tovran::text
