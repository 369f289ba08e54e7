// Text helpers over UTF-8: code-point counting and padding, simple case
// mapping, Unicode white-space trimming and repair of invalid bytes.
//
// Every function accepts arbitrary bytes. A byte that does not begin a
// well-formed UTF-8 sequence counts as one code point and, where text is
// rewritten, becomes U+FFFD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovran::text {

// What a byte says as the first of a UTF-8 sequence: the sequence's length
// (0 when it begins none) and the range its second byte must be in, which
// rules out overlong forms, surrogates and anything above U+10FFFF. Later
// bytes are always 0x80 to 0xBF.
struct Utf8Lead {
  std::uint8_t length;
  std::uint8_t low;
  std::uint8_t high;
};

inline constexpr std::array<Utf8Lead, 256> kUtf8Leads = [] {
  std::array<Utf8Lead, 256> t{};
  for (int b = 0; b < 256; ++b) {
    Utf8Lead& l = t[static_cast<std::size_t>(b)];
    l = {0, 0x80, 0xBF};
    if (b < 0x80) {
      l.length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      l.length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      l.length = 3;
      if (b == 0xE0) l.low = 0xA0;
      if (b == 0xED) l.high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      l.length = 4;
      if (b == 0xF0) l.low = 0x90;
      if (b == 0xF4) l.high = 0x8F;
    }
  }
  return t;
}();

// One step of UTF-8 decoding: the code point at the start of `s` and the
// number of bytes it takes. An ill-formed sequence yields U+FFFD, length 1,
// and valid == false. `s` must not be empty.
struct Decoded {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};
Decoded decodeUtf8(std::string_view s);

// Appends the UTF-8 encoding of `cp` (which must be a scalar value).
void appendUtf8(std::string& out, char32_t cp);

// True when `s` is entirely well-formed UTF-8.
bool isValidUtf8(std::string_view s);

// `s` with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, one replacement per byte.
std::string repairUtf8(std::string_view s);

// Number of code points in `s` (each invalid byte counts as one).
std::size_t codePointCount(std::string_view s);

// `s` followed by spaces up to `width` code points; never cut.
std::string padRight(std::string_view s, std::size_t width);

// Unicode simple case mappings, code point by code point.
char32_t simpleUpper(char32_t cp);
char32_t simpleLower(char32_t cp);
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// equalFold's road past its first code point beyond ASCII.
bool equalFoldFrom(std::string_view a, std::string_view b);

// Simple case folding used for case-insensitive key matching: two texts
// are equal when their code points fold to the same sequence.
inline bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size()) {
    // Two ASCII code points fold together only as the two cases of one
    // letter (a code point beyond ASCII that folds to an ASCII letter,
    // such as the Kelvin sign, takes the road of whole code points), so
    // keys, nearly always ASCII, are compared here a byte at a time.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if ((ca | cb) >= 0x80) return equalFoldFrom(a.substr(i), b.substr(i));
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
    if (ca != cb && lower(ca) != lower(cb)) return false;
    ++i;
  }
  return a.size() == b.size();
}

// True for the code points with the Unicode White_Space property.
bool isUnicodeSpace(char32_t cp);

// `s` without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

}  // namespace tovran::text
