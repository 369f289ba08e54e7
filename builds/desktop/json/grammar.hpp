// The pieces of JSON's grammar named once: byte classes, the halves of a
// surrogate pair and the parts of a number. The reader and the number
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
struct NumberToken {
  std::size_t length = 0;     // bytes of the number, its sign included; 0 when none starts here
  std::string_view integer;   // the digits before the point
  std::string_view fraction;  // the digits after it; empty without a point
  bool negativeExponent = false;
  std::string_view exponent;  // the exponent's digits; empty without one
};

// The longest number at the start of `s`. What follows it is the caller's
// to judge: "1." is the number 1 and a point, "01" the number 0 and a 1.
constexpr NumberToken scanNumber(std::string_view s) {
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
  if (p < end && *p == '-') ++p;
  if (p == end || !isDigit(*p)) return {};
  const char* const integer = p;
  p = *p == '0' ? p + 1 : digits(p);
  t.integer = view(integer, p);
  if (end - p >= 2 && *p == '.' && isDigit(p[1])) {
    const char* const fraction = p + 1;
    p = digits(fraction);
    t.fraction = view(fraction, p);
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '+' || *q == '-')) ++q;
    const char* const exponent = q;
    q = digits(exponent);
    if (q > exponent) {
      t.negativeExponent = negative;
      t.exponent = view(exponent, q);
      p = q;
    }
  }
  t.length = static_cast<std::size_t>(p - begin);
  return t;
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
