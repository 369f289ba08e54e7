// Text helpers over UTF-8: code-point counting and padding, simple case
// mapping, Unicode white-space trimming and repair of invalid bytes.
//
// Every function accepts arbitrary bytes. A byte that does not begin a
// well-formed UTF-8 sequence counts as one code point and, where text is
// rewritten, becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovran::text {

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

// Simple case folding used for case-insensitive key matching: two texts
// are equal when their code points fold to the same sequence.
bool equalFold(std::string_view a, std::string_view b);

// True for the code points with the Unicode White_Space property.
bool isUnicodeSpace(char32_t cp);

// `s` without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

}  // namespace tovran::text
