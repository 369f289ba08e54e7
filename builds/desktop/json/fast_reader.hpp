// A quick JSON reader for the usual body: well-formed, valid UTF-8, plain
// numbers. It hands a Binder the very events RapidJSON would hand it for
// the same text after prepareText, and declines everything else, which is
// then left to the exact path (prepareText and RapidJSON).
#pragma once

#include <string_view>

namespace tovran::json::detail {

class Binder;

enum class FastRead : unsigned char {
  Complete,  // one well-formed value with optional white space around it
  Stopped,   // the binder returned false
  Declined,  // see readFast; the events given so far must be thrown away
};

// Reads `text` into `binder`. Declines a text that is malformed or holds
// a byte order mark, a NUL byte, a byte that is not part of well-formed
// UTF-8, an unpaired surrogate escape, or a number longer than 40
// characters or with an exponent of more than two digits.
FastRead readFast(std::string_view text, Binder& binder);

}  // namespace tovran::json::detail
