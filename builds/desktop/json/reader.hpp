// The JSON reader: a push parser that takes a text in pieces of any size,
// split anywhere, and hands its events to a Binder as it goes.
//
// What it keeps between pieces is the text of the current string or
// number, the few bytes of a short token cut by a piece's end (an escape,
// a UTF-8 sequence, a literal, a byte order mark), and one bit per open
// array or object; nothing else of what it has read. A cut short token is
// completed from the next piece in a small buffer and read there by the
// same code that reads a whole one.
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

namespace tovran::json::detail {

class Reader {
 public:
  explicit Reader(Target root, Roads roads = Roads::Shortcuts);

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the next piece. False once the text is known to be malformed
  // (or too deep); later pieces are then ignored.
  bool feed(std::string_view piece);

  // The text has ended: the result for all the pieces read together.
  DecodeResult finish();

  // The first byte in [p, end) that a string scan must look at: a quote,
  // a backslash, a control character or a byte of a multi-byte sequence.
  using FindSpecial = const char* (*)(const char* p, const char* end);

 private:
  enum class State : std::uint8_t {
    Value,         // a value begins, after white space
    ValueOrClose,  // after [: a value or ]
    KeyOrClose,    // after {: a key or }
    Key,           // after a comma in an object
    Colon,         // after a key
    AfterValue,    // a comma, a close, or (at the top) the end of the text
    String,        // in a string
    Number,        // in a number that went on past a piece's end
    Stopped,       // malformed or too deep
  };

  // Reads [p, end) from the current state; returns where it stopped: end,
  // or earlier once stopped. A short token cut by `end` is kept in carry_.
  const char* run(const char* p, const char* end);
  // Completes the short token in carry_ from the piece [p, end) and reads
  // on there; returns the first byte of the piece not yet read.
  const char* resumeCarry(const char* p, const char* end);
  // Keeps [p, end), the start of a short token, for the next piece.
  const char* carry(const char* p, const char* end);

  const char* structural(const char* p, const char* end);
  const char* value(const char* p, const char* end);
  const char* literal(const char* p, const char* end, std::string_view word);
  const char* byteOrderMark(const char* p, const char* end);
  const char* number(const char* p, const char* end);
  const char* numberGoesOn(const char* p, const char* end);
  // The number gathered in token_ is over (a byte that is none of its
  // bytes follows, or the text ends): bound, or failed where it goes
  // wrong. A number still unfinished there is left to the caller to fail:
  // the grammar's words for it, else nullptr.
  const char* numberGathered();
  const char* string(const char* p, const char* end);
  const char* escape(const char* q, const char* end);
  const char* unicodeEscape(const char* q, const char* end);
  // At the byte after a key (a colon) or after a value (a comma or a
  // close), not white space: past it, and past the opening quote of a
  // string that follows.
  const char* afterKey(const char* p, const char* end);
  const char* afterValueAt(const char* p, const char* end);
  // Past white space and, when a string begins there, past its opening
  // quote, the string then being read as a key or as a value.
  const char* stringBegunAt(const char* p, const char* end, bool key);
  // The transition after a value on the byte `c` at offset `at`.
  void afterValue(char c, std::size_t at);

  bool open(char bracket, const char* p);
  bool innermostIsObject() const {
    const std::size_t top = depth_ - 1;
    return (objects_[top / 64] >> (top % 64) & 1) != 0;
  }
  void close();
  void stringDone(std::string_view text, bool inToken);
  void appendToken(const char* from, const char* to);
  void appendReplacement();
  // The UTF-8 form of `cp`, a scalar value; room for it made beforehand.
  void appendCodePoint(char32_t cp);
  // Room in token_ for n more bytes.
  void makeRoom(std::size_t n);

  // The offset in the text of the byte at `p`, in the piece or in carry_.
  std::size_t position(const char* p) const {
    return baseOffset_ + static_cast<std::size_t>(p - base_);
  }
  // Stops the reading: `cause` at the byte `p` (returned), or at the byte
  // `at` of the text.
  const char* fail(std::string_view cause, const char* p);
  void failAt(std::string_view cause, std::size_t at);

  static constexpr std::size_t kCarry = 16;  // the longest short token is 12 bytes

  Binder binder_;
  bool plain_;  // Roads::Plain: no shortcut is taken
  FindSpecial findSpecial_;
  State state_ = State::Value;
  bool inKey_ = false;
  std::uint8_t carryLength_ = 0;
  char carry_[kCarry] = {};
  std::size_t carryAt_ = 0;   // the offset in the text of carry_[0]
  std::size_t numberAt_ = 0;  // Number: the offset of its first byte
  // One bit per open container, set for an object, clear for an array.
  std::uint64_t objects_[(kMaxNesting + 63) / 64] = {};
  std::size_t depth_ = 0;
  std::string token_;           // the text of the string or number being read
  std::size_t offset_ = 0;      // bytes of the text before the current piece
  const char* base_ = nullptr;  // what position() counts from
  std::size_t baseOffset_ = 0;
  std::string error_;
};

}  // namespace tovran::json::detail
