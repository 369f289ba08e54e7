// Property checks for the fuzz targets. A violated property prints what
// was expected and the values involved, then aborts, so that libFuzzer
// keeps the input as a crash artifact.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tovran::fuzz {

// `s` with every byte outside printable ASCII written as \xNN, cut after
// `limit` bytes; for messages only.
inline std::string printable(std::string_view s, std::size_t limit = 400) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out += '"';
  if (s.size() > limit) out += "...";
  return out;
}

[[noreturn]] inline void violated(std::string_view property, std::string_view details) {
  std::fprintf(stderr, "\n*** PROPERTY VIOLATED: %.*s\n%.*s\n", static_cast<int>(property.size()),
               property.data(), static_cast<int>(details.size()), details.data());
  std::abort();
}

// Aborts unless `holds`. `details` is built only on failure.
template <class Details>
void require(bool holds, std::string_view property, Details&& details) {
  if (!holds) violated(property, details());
}

inline void require(bool holds, std::string_view property) {
  if (!holds) violated(property, {});
}

// The input split at NUL bytes; an empty input gives no pieces.
inline std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> pieces;
  if (input.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = input.find('\0', start);
    pieces.emplace_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return pieces;
}

}  // namespace tovran::fuzz
