#include "json/writer.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace tovran::json {

namespace {

void appendQuoted(std::string& out, std::string_view s) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
          out += "\\u003c";
          break;
        case '>':
          out += "\\u003e";
          break;
        case '&':
          out += "\\u0026";
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const text::Decoded d = text::decodeUtf8(s.substr(i));
    if (!d.valid) {
      out += "\\ufffd";
    } else if (d.codePoint == 0x2028) {
      out += "\\u2028";
    } else if (d.codePoint == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(s.data() + i, d.length);
    }
    i += d.length;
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
