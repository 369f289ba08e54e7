#include "json/prepare.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "common/text.hpp"
#include "json/binding.hpp"

namespace tovran::json::detail {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementEscape = "\\ufffd";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isNumberChar(char c) {
  return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a \u escape starting at s[at], or -1.
long hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int h = hexValue(s[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool isHighSurrogate(long u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(long u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// A number the parser refuses although it is valid JSON: more than 300
// integer digits, or a positive exponent above 308. Other tokens,
// including malformed ones, are left alone.
bool parserRefuses(std::string_view t) {
  if (t.size() < 5) return false;
  std::size_t i = 0;
  if (t[i] == '-') ++i;
  const std::size_t intStart = i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (i < t.size() && t[i] >= '1' && t[i] <= '9') {
    while (i < t.size() && isDigit(t[i])) ++i;
  } else {
    return false;
  }
  const std::size_t intDigits = i - intStart;
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == fracStart) return false;
  }
  bool bigExponent = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const std::size_t expStart = i;
    long exponent = 0;
    while (i < t.size() && isDigit(t[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (i == expStart) return false;
    bigExponent = !negative && exponent > 308;
  }
  if (i != t.size()) return false;
  return intDigits > 300 || bigExponent;
}

// A number the parser takes with the same meaning for binding as `t`:
// never an integer (both have an exponent), the same double, or an
// overflowing one.
std::string equivalentNumber(std::string_view t) {
  double value = 0;
  if (!parseDouble(t, value)) return t[0] == '-' ? "-9e308" : "9e308";
  std::array<char, 64> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  return std::string(buf.data(), r.ptr);
}

enum class Scan { Clean, NeedsRewrite, Malformed };

// Walks the body once. Without `out` it stops at the first thing to
// rewrite; with `out` it writes the rewritten body there.
Scan scan(std::string_view s, std::string* out, std::string& error) {
  std::size_t copied = 0;  // s[0, copied) is already in *out
  auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
    if (out == nullptr) return false;
    out->append(s.data() + copied, from - copied);
    out->append(with);
    copied = to;
    return true;
  };

  bool inString = false;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) {
      error = "NUL byte at offset " + std::to_string(i);
      return Scan::Malformed;
    }
    if (!inString) {
      if (c == '"') {
        inString = true;
        ++i;
      } else if (c == '-' || isDigit(static_cast<char>(c))) {
        std::size_t end = i;
        while (end < n && isNumberChar(s[end])) ++end;
        const std::string_view token = s.substr(i, end - i);
        if (parserRefuses(token) && !replace(i, end, equivalentNumber(token)))
          return Scan::NeedsRewrite;
        i = end;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '"') {
      inString = false;
      ++i;
    } else if (c == '\\') {
      if (i + 1 < n && s[i + 1] == 'u') {
        const long u = hex4(s, i + 2);
        if (isHighSurrogate(u) && i + 7 < n && s[i + 6] == '\\' && s[i + 7] == 'u' &&
            isLowSurrogate(hex4(s, i + 8))) {
          i += 12;
          continue;
        }
        if (isHighSurrogate(u) || isLowSurrogate(u)) {
          if (!replace(i, i + 6, kReplacementEscape)) return Scan::NeedsRewrite;
          i += 6;
          continue;
        }
      }
      // Skip the escaped character so that \" does not end the string;
      // a bad escape is the parser's to report. A NUL is caught above.
      if (i + 1 < n && s[i + 1] != '\0') ++i;
      ++i;
    } else if (c >= 0x80) {
      const text::Decoded d = text::decodeUtf8(s.substr(i));
      if (!d.valid && !replace(i, i + 1, kReplacementUtf8)) return Scan::NeedsRewrite;
      i += d.length;
    } else {
      ++i;
    }
  }
  if (out == nullptr) return Scan::Clean;
  out->append(s.data() + copied, n - copied);
  return Scan::NeedsRewrite;
}

}  // namespace

PreparedText prepareText(std::string_view body) {
  PreparedText p;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    p.error = "byte order mark at the start of the text";
    return p;
  }
  switch (scan(body, nullptr, p.error)) {
    case Scan::Malformed:
      return p;
    case Scan::Clean:
      p.ok = true;
      return p;
    case Scan::NeedsRewrite:
      break;
  }
  p.text.reserve(body.size() + body.size() / 16 + 16);
  if (scan(body, &p.text, p.error) == Scan::Malformed) return p;
  p.ok = true;
  p.rewritten = true;
  return p;
}

}  // namespace tovran::json::detail
