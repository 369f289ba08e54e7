// The earlier JSON reader, kept to check the current one against: a push parser that takes a text
// in pieces of any size, split anywhere, and hands its events to a Binder as it goes.
//
// What it keeps between pieces is the value being read (the text of the
// current string or number, a few bytes of an escape or of a UTF-8
// sequence) and one byte per open array or object; nothing else of what
// it has read.
//
// The text must be exactly one JSON value (RFC 8259) with optional white
// space around it. A byte order mark, a NUL byte or nesting deeper than
// kMaxNesting is malformed. In strings, each byte that is not part of
// well-formed UTF-8 and each unpaired surrogate escape becomes U+FFFD.
// Numbers are handed on as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/binder.hpp"
#include "json/fields.hpp"

namespace tovran::json::legacy {
using detail::Binder;
using detail::Target;

class Reader {
 public:
  explicit Reader(Target root) : binder_(root) {}

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the next piece. False once the text is known to be malformed
  // (or too deep); later pieces are then ignored.
  bool feed(std::string_view piece);

  // The text has ended: the result for all the pieces read together.
  DecodeResult finish();

 private:
  enum class State : std::uint8_t {
    Value,         // a value begins, after white space
    ValueOrClose,  // after [: a value or ]
    KeyOrClose,    // after {: a key or }
    Key,           // after a comma in an object
    Colon,         // after a key
    AfterValue,    // a comma, a close, or (at the top) the end of the text
    String,        // in a string
    AfterHigh,     // in a string, right after a high surrogate escape
    Escape,        // in a string, after a backslash
    Hex,           // in a string, in the four hex digits of \u
    Utf8,          // in a string, in a multi-byte sequence cut by the piece's end
    Number,        // in a number
    Literal,       // in true, false or null
    Bom,           // at the start, in what may be a byte order mark
    Stopped,       // malformed or too deep
  };

  // Where a number is in -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  enum class NumberPart : std::uint8_t {
    Sign,
    Minus,
    Zero,
    Integer,
    Point,
    Fraction,
    E,
    ExponentSign,
    Exponent
  };

  const char* structural(const char* p, const char* end);
  const char* value(const char* p);
  const char* afterValue(const char* p);
  const char* string(const char* p, const char* end);
  const char* escape(const char* p);
  const char* hex(const char* p);
  const char* utf8(const char* p);
  const char* number(const char* p, const char* end);
  const char* literal(const char* p, const char* end);
  const char* bom(const char* p);

  void codeUnit(char32_t unit);
  void replacement();
  bool open(char bracket, const char* p);
  void close();
  void stringDone(std::string_view text);
  // After a key or a value, in the usual case: the colon or the comma, and
  // the opening quote of the string that follows; else as far as it goes.
  const char* nextString(const char* p, const char* end);

  // Stops the reading: `cause` at the byte `p` of the piece (returned),
  // or at the byte `at` of the text.
  const char* fail(std::string_view cause, const char* p);
  void failAt(std::string_view cause, std::size_t at);

  Binder binder_;
  State state_ = State::Value;
  bool inKey_ = false;
  NumberPart numberPart_ = NumberPart::Minus;
  std::uint8_t count_ = 0;     // Hex: digits read; Literal: bytes matched; Utf8: bytes left
  std::uint8_t utf8Seen_ = 0;  // Utf8: bytes of the sequence accepted so far
  unsigned char utf8Low_ = 0;  // Utf8: the range of the next byte
  unsigned char utf8High_ = 0;
  char utf8Bytes_[4] = {};
  char32_t unit_ = 0;       // Hex: the code unit so far
  char32_t high_ = 0;       // a high surrogate waiting for its low half, or 0
  std::string_view word_;   // Literal: true, false or null
  std::string open_;        // '{' or '[' for each open container
  std::string token_;       // the text of the string or number being read
  std::size_t offset_ = 0;  // bytes of the text before the current piece
  const char* pieceBegin_ = nullptr;
  std::string error_;
};

}  // namespace tovran::json::legacy
