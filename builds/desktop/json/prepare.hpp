// The pass over a raw body that runs before the JSON parser.
//
// It rejects what the parser would let through (a leading byte order mark,
// NUL bytes, which the parser takes for the end of the text) and rewrites
// what the parser would get wrong, only inside tokens that are already
// syntactically valid:
//  - in strings, each byte that is not part of well-formed UTF-8 becomes
//    U+FFFD and each unpaired surrogate escape becomes \ufffd;
//  - a number the parser refuses as too big (an exponent above 308 or more
//    than 300 integer digits) becomes a short number with the same meaning
//    for binding: the same double, or 9e308 when it overflows.
// Anything malformed is left for the parser to find.
#pragma once

#include <string>
#include <string_view>

namespace tovran::json::detail {

struct PreparedText {
  bool ok = false;  // false: malformed, see error
  std::string error;
  bool rewritten = false;  // true: read `text`, else the original body
  std::string text;
};

PreparedText prepareText(std::string_view body);

}  // namespace tovran::json::detail
