// The pieces of JSON's grammar named once: byte classes, the halves of a
// surrogate pair and the number grammar. The reader and the number
// binding take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovran::json::detail {

// White space between tokens.
constexpr bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hex digit, or -1.
constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool isHighSurrogate(long u) {
  return u >= 0xD800 && u <= 0xDBFF;
}

constexpr bool isLowSurrogate(long u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The parts of a number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// A point or an e commits the number to a fraction or an exponent.
struct NumberToken {
  enum class Outcome : std::uint8_t {
    Number,      // `length` bytes are a number; the byte after them ends it
    Invalid,     // the byte at `length` cannot come next (`cause` says why)
    Unfinished,  // the text ends where the number may go on
  };
  Outcome outcome = Outcome::Unfinished;
  std::size_t length = 0;
  const char* cause = "";
  std::string_view integer;   // the digits before the point
  std::string_view fraction;  // the digits after it; empty without a point
  bool negativeExponent = false;
  std::string_view exponent;  // the exponent's digits; empty without one
};

// True for the bytes a number is written with: what reading a number
// that goes on past the end of a piece gathers before it is scanned.
constexpr bool isNumberByte(char c) {
  return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Scans the number at the start of `s`, which begins with '-' or a digit.
// `ended`: nothing follows `s` that could belong to the number (the text
// or the run of number bytes ends there), so that the end of `s` ends it.
// What follows a number is the caller's to judge: "01" is the number 0
// and a 1.
constexpr NumberToken scanNumber(std::string_view s, bool ended) {
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin;
  auto digits = [&](const char* from) {
    while (from < end && isDigit(*from)) ++from;
    return from;
  };
  auto view = [](const char* from, const char* to) {
    return std::string_view(from, static_cast<std::size_t>(to - from));
  };
  NumberToken t;
  // Stops at p: the number is complete when `done`, else p cannot be next.
  auto stop = [&](bool done, const char* cause) {
    t.length = static_cast<std::size_t>(p - begin);
    if (p == end && !ended) {
      t.outcome = NumberToken::Outcome::Unfinished;
    } else if (done) {
      t.outcome = NumberToken::Outcome::Number;
    } else {
      t.outcome = NumberToken::Outcome::Invalid;
      t.cause = cause;
    }
    return t;
  };
  if (p < end && *p == '-') ++p;
  if (p == end || !isDigit(*p)) return stop(false, "invalid number");
  const char* const integer = p;
  p = *p == '0' ? p + 1 : digits(p);
  t.integer = view(integer, p);
  if (p == end) return stop(true, "");
  if (*p == '.') {
    const char* const fraction = ++p;
    p = digits(fraction);
    if (p == fraction) return stop(false, "invalid number: no digit after the point");
    t.fraction = view(fraction, p);
    if (p == end) return stop(true, "");
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) t.negativeExponent = *p++ == '-';
    const char* const exponent = p;
    p = digits(exponent);
    if (p == exponent) return stop(false, "invalid number: no digit in the exponent");
    t.exponent = view(exponent, p);
  }
  return stop(true, "");
}

// The number at the start of `s` when it is the usual one: 1 to 17
// decimal digits, the first not 0, no sign, point or exponent, and a byte
// after it in `s` that cannot belong to a number. Its value and length
// then; else a length of 0, and scanNumber reads it. (A shortcut for
// scanNumber and parseInt64, which must agree with them.)
struct ShortInteger {
  std::int64_t value = 0;
  std::size_t length = 0;
};

constexpr ShortInteger scanShortInteger(std::string_view s) {
  constexpr std::size_t kMostDigits = 17;  // any 17 digits fit an int64_t
  ShortInteger n;
  if (s.empty() || s[0] == '0') return n;
  std::size_t i = 0;
  std::int64_t value = 0;
  while (i < s.size() && i <= kMostDigits && isDigit(s[i])) value = value * 10 + (s[i++] - '0');
  if (i == 0 || i > kMostDigits || i == s.size() || isNumberByte(s[i])) return n;
  n.value = value;
  n.length = i;
  return n;
}

// The exponent of `t` with its sign; its magnitude stops growing past
// 10^9, which is beyond any number's meaning.
constexpr std::int64_t exponentValue(const NumberToken& t) {
  std::int64_t v = 0;
  for (const char c : t.exponent) {
    if (v < 1000000000) v = v * 10 + (c - '0');
  }
  return t.negativeExponent ? -v : v;
}

}  // namespace tovran::json::detail
