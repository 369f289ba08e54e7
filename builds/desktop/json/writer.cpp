#include "json/writer.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/text.hpp"

namespace tovran::json {

namespace {

// The short escape of an ASCII character, or an empty view when it has
// none.
std::string_view shortEscape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '<':
      return "\\u003c";
    case '>':
      return "\\u003e";
    case '&':
      return "\\u0026";
    default:
      return {};
  }
}

void appendAscii(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789abcdef";
  const std::string_view escape = shortEscape(c);
  if (!escape.empty()) {
    out += escape;
  } else if (c < 0x20) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

// The character at the start of `s`, from U+0080 up, or the byte there
// when it is not part of well-formed UTF-8; returns the bytes it took.
std::size_t appendNonAscii(std::string& out, std::string_view s) {
  const text::Decoded d = text::decodeUtf8(s);
  if (!d.valid) {
    out += "\\ufffd";
  } else if (d.codePoint == 0x2028) {
    out += "\\u2028";
  } else if (d.codePoint == 0x2029) {
    out += "\\u2029";
  } else {
    out.append(s.data(), d.length);
  }
  return d.length;
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      appendAscii(out, c);
      ++i;
    } else {
      i += appendNonAscii(out, s.substr(i));
    }
  }
  out += '"';
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

std::string writeObject(std::vector<std::pair<std::string, std::string>> members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ',';
    appendQuoted(out, members[i].first);
    out += ':';
    appendQuoted(out, members[i].second);
  }
  out += '}';
  return out;
}

}  // namespace tovran::json
