/*
 * Reads a JSON text that arrives in pieces of any size and reports its values to a binder as they
 * complete, building no tree of its own. feed runs a state machine: the current state picks a
 * handler, which takes bytes, sets the next state and returns where it stopped. A string, number,
 * literal or escape cut off by the end of a piece is resumed by the next feed from token_ and a
 * few counters. An error moves to State::Stopped for good; finish, called once after the last
 * piece, settles a pending number and turns the outcome into a DecodeResult.
 */
#include "legacy/legacy_reader.hpp"

#include <string>

#include "common/text.hpp"
#include "json/grammar.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovran::json::legacy {
using namespace detail;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The first byte in [p, end) that a string scan must look at: a quote, a
// backslash, a control character or a byte of a multi-byte sequence.
const char* findSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  // Sixteen bytes are loaded while at least that many remain, so the load never reads past end;
  // the byte loop below takes the rest.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparison: bytes from 0x80 up are negative, so below 0x20 too.
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    // Bit i of the mask stands for byte i, so the count of trailing zeros is the index of the
    // first hit: mask 0b1000 gives p + 3.
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
  }
  return end;
}

// A simple escape's character (\" \\ \/ \b \f \n \r \t), or 0 for any
// other letter after the backslash.
char simpleEscape(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The length of the UTF-8 sequence that `lead` begins, and the range its
// second byte must be in (no overlong forms, no surrogates, nothing above
// U+10FFFF); length 0 when `lead` begins none.
struct SequenceStart {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

// The special leads narrow the second byte: E0 80 would be an overlong form, ED A0 a surrogate, F4
// 90 a value above U+10FFFF. C0, C1, F5 and up, and lone continuation bytes get length 0.
SequenceStart sequenceStart(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

bool isSpaceByte(char c) {
  return isSpace(c);
}

}  // namespace

// Returns false once the text is known to be malformed, or after finish; further pieces are then
// ignored.
bool Reader::feed(std::string_view piece) {
  if (state_ == State::Stopped) return false;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  pieceBegin_ = p;
  // A handler may return p unmoved, but then it has changed the state, so the loop still makes
  // progress.
  while (p < end && state_ != State::Stopped) {
    switch (state_) {
      case State::Value:
      case State::ValueOrClose:
      case State::KeyOrClose:
      case State::Key:
      case State::Colon:
      case State::AfterValue:
        p = structural(p, end);
        break;
      case State::String:
        p = string(p, end);
        break;
      case State::AfterHigh:
        // A high surrogate escape not followed by another escape is unpaired.
        if (*p == '\\') {
          // high_ stays set, so that codeUnit can pair it if this escape proves to be a low
          // surrogate.
          state_ = State::Escape;
          ++p;
        } else {
          // The byte at p is not consumed: it may be the closing quote, and the String state must
          // see it.
          high_ = 0;
          replacement();
          state_ = State::String;
        }
        break;
      case State::Escape:
        p = escape(p);
        break;
      case State::Hex:
        p = hex(p);
        break;
      case State::Utf8:
        p = utf8(p);
        break;
      case State::Number:
        p = number(p, end);
        break;
      case State::Literal:
        p = literal(p, end);
        break;
      case State::Bom:
        p = bom(p);
        break;
      case State::Stopped:
        break;
    }
  }
  // Added after the loop, because fail computes positions from the offset at which this piece
  // began.
  offset_ += piece.size();
  return state_ != State::Stopped;
}

DecodeResult Reader::finish() {
  switch (state_) {
    case State::Stopped:
    case State::AfterValue:
      break;
    case State::Number:
      // A number has no closing mark, so one that ends the text, such as 12, is still waiting in
      // token_ here. The four parts listed are those where the grammar lets a number stop; after
      // "-", "1." or "1e+" it may not.
      if (numberPart_ == NumberPart::Zero || numberPart_ == NumberPart::Integer ||
          numberPart_ == NumberPart::Fraction || numberPart_ == NumberPart::Exponent) {
        binder_.number(token_);
        token_.clear();
        state_ = State::AfterValue;
      } else {
        failAt("the text ends inside a number", offset_);
      }
      break;
    case State::Bom:
      failAt("expected a value, found byte 0xEF", 0);
      break;
    case State::String:
    case State::AfterHigh:
    case State::Escape:
    case State::Hex:
    case State::Utf8:
      failAt("the text ends inside a string", offset_);
      break;
    default:
      failAt(state_ == State::Value && open_.empty() ? "the text holds no value"
                                                     : "the text ends before the value is complete",
             offset_);
      break;
  }
  // Also catches a number just settled inside an open array: "[1" passes the switch and fails
  // here.
  if (state_ == State::AfterValue && !open_.empty()) {
    failAt("the text ends before the value is complete", offset_);
  }
  DecodeResult result;
  if (state_ == State::Stopped) {
    result.error = std::move(error_);
    return result;
  }
  // A finished reader takes no more text: a later feed returns false.
  state_ = State::Stopped;
  result.wellFormed = true;
  // Well-formed text may still not match the types the binder expects, so this is reported apart
  // from wellFormed, with the binder's own error.
  result.typesMatched = binder_.typesMatched();
  result.error = binder_.takeError();
  return result;
}

// Skips white space, then handles one structural byte. When the piece runs out first, the state is
// kept and the next piece goes on from it.
const char* Reader::structural(const char* p, const char* end) {
  while (p < end && isSpaceByte(*p)) ++p;
  if (p == end) return p;
  switch (state_) {
    case State::Value:
      return value(p);
    case State::ValueOrClose:
      if (*p != ']') return value(p);
      close();
      return p + 1;
    case State::KeyOrClose:
      if (*p == '}') {
        close();
        return p + 1;
      }
      [[fallthrough]];
    // After a comma the state is Key, not KeyOrClose, so '}' is refused there and {"a":1,} fails.
    // Arrays do the same with Value and ValueOrClose.
    case State::Key:
      if (*p != '"') {
        return fail(state_ == State::Key ? "expected a key in quotes" : "expected a key or '}'", p);
      }
      inKey_ = true;
      state_ = State::String;
      return p + 1;
    case State::Colon:
      if (*p != ':') return fail("expected ':' after a key", p);
      state_ = State::Value;
      return p + 1;
    default:
      return afterValue(p);
  }
}

const char* Reader::value(const char* p) {
  switch (*p) {
    case '{':
    case '[':
      if (!open(*p, p)) return p;
      state_ = *p == '{' ? State::KeyOrClose : State::ValueOrClose;
      return p + 1;
    case '"':
      inKey_ = false;
      state_ = State::String;
      return p + 1;
    case 't':
      word_ = "true";
      break;
    case 'f':
      word_ = "false";
      break;
    case 'n':
      word_ = "null";
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      // The first byte is left for number to read, as it is for literal below, so those handlers
      // check the token from its start.
      state_ = State::Number;
      numberPart_ = NumberPart::Sign;
      return p;
    default:
      // A byte order mark is refused in any case; the separate state lets the error name it even
      // when its three bytes are split between pieces.
      if (*p == kByteOrderMark[0] && offset_ + static_cast<std::size_t>(p - pieceBegin_) == 0) {
        state_ = State::Bom;
        count_ = 1;
        return p + 1;
      }
      return fail("expected a value", p);
  }
  state_ = State::Literal;
  count_ = 0;
  return p;
}

const char* Reader::afterValue(const char* p) {
  if (open_.empty()) return fail("text after the value", p);
  const bool inObject = open_.back() == '{';
  if (*p == ',') {
    state_ = inObject ? State::Key : State::Value;
    return p + 1;
  }
  if (*p != (inObject ? '}' : ']')) {
    return fail(inObject ? "expected ',' or '}'" : "expected ',' or ']'", p);
  }
  close();
  return p + 1;
}

bool Reader::open(char bracket, const char* p) {
  // Checked before the push: kMaxNesting open brackets are allowed, and the next one fails without
  // reaching the binder.
  if (open_.size() >= kMaxNesting) {
    fail("nesting deeper than " + std::to_string(kMaxNesting), p);
    return false;
  }
  open_ += bracket;
  if (bracket == '{') {
    binder_.startObject();
  } else {
    binder_.startArray();
  }
  return true;
}

// Needs an open bracket. The OrClose states follow directly on open, and afterValue tests open_
// first, so back() is never called on an empty stack.
void Reader::close() {
  const bool object = open_.back() == '{';
  open_.pop_back();
  state_ = State::AfterValue;
  if (object) {
    binder_.endObject();
  } else {
    binder_.endArray();
  }
}

// Starts after the opening quote, or resumes with the text so far in token_. Bytes from run on are
// copied when something interrupts them: an escape, a bad byte or the end of the piece.
const char* Reader::string(const char* p, const char* end) {
  const char* run = p;  // the start of the text not yet in token_
  for (;;) {
    const char* const q = findSpecial(p, end);
    if (q == end) {
      token_.append(run, end);
      return end;
    }
    const auto c = static_cast<unsigned char>(*q);
    if (c == '"') {
      if (token_.empty()) {
        // The whole text is in this piece, unchanged: no copy.
        stringDone(std::string_view(run, static_cast<std::size_t>(q - run)));
      } else {
        token_.append(run, q);
        stringDone(token_);
      }
      // The usual next string (a key's value, or the key after a value)
      // is read on here rather than through feed's loop.
      p = nextString(q + 1, end);
      if (state_ != State::String) return p;
      run = p;
      continue;
    }
    if (c == '\\') {
      token_.append(run, q);
      state_ = State::Escape;
      return q + 1;
    }
    if (c < 0x20) return fail("control character in a string", q);
    const SequenceStart s = sequenceStart(c);
    // A sequence wholly inside the piece is checked at once and stays part of the run.
    if (s.length != 0 && static_cast<std::size_t>(end - q) >= s.length) {
      if (text::decodeUtf8(std::string_view(q, s.length)).valid) {
        p = q + s.length;
        continue;
      }
    } else if (s.length != 0) {
      // The piece ends inside the sequence: go on byte by byte.
      token_.append(run, q);
      utf8Bytes_[0] = static_cast<char>(c);
      utf8Seen_ = 1;
      // Counts the continuation bytes still to come: 2 after a lead of E2.
      count_ = static_cast<std::uint8_t>(s.length - 1);
      utf8Low_ = s.low;
      utf8High_ = s.high;
      state_ = State::Utf8;
      return q + 1;
    }
    // Not part of well-formed UTF-8: this byte becomes U+FFFD, and the
    // next one is looked at afresh.
    token_.append(run, q);
    replacement();
    p = run = q + 1;
  }
}

// A shortcut that may give up at any byte: state_ then matches what has been consumed, so feed's
// loop carries on from there, and unexpected bytes are left for structural to report. For {"a":
// "b"}, after the key it takes the colon, the space and the quote in one go.
const char* Reader::nextString(const char* p, const char* end) {
  while (p < end && isSpaceByte(*p)) ++p;
  if (p == end) return p;
  if (state_ == State::Colon) {
    if (*p != ':') return p;
    state_ = State::Value;
    ++p;
  } else {
    // A comma in an array is left to afterValue, since a key can follow in an object alone.
    if (*p != ',' || open_.empty() || open_.back() != '{') return p;
    state_ = State::Key;
    ++p;
  }
  while (p < end && isSpaceByte(*p)) ++p;
  if (p == end || *p != '"') return p;
  inKey_ = state_ == State::Key;
  state_ = State::String;
  return p + 1;
}

void Reader::stringDone(std::string_view text) {
  if (inKey_) {
    binder_.key(text);
    state_ = State::Colon;
  } else {
    binder_.string(text);
    state_ = State::AfterValue;
  }
  // Cleared last, because text may be a view of token_ itself. It must be empty before the next
  // token, as string and number take an empty token_ to mean that nothing was carried over.
  token_.clear();
}

// Takes one continuation byte of a sequence split between pieces. E2 at the end of one piece, then
// 82 AC in the next, is appended whole as the three bytes of U+20AC.
const char* Reader::utf8(const char* p) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < utf8Low_ || c > utf8High_) {
    // Each byte accepted so far is not part of well-formed UTF-8; this
    // one is looked at afresh.
    for (std::uint8_t i = 0; i < utf8Seen_; ++i) replacement();
    state_ = State::String;
    return p;
  }
  utf8Bytes_[utf8Seen_++] = static_cast<char>(c);
  // The narrowed range applies to the second byte alone; later ones may be anything from 80 to BF.
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (--count_ == 0) {
    token_.append(utf8Bytes_, utf8Seen_);
    state_ = State::String;
  }
  return p + 1;
}

const char* Reader::escape(const char* p) {
  if (*p == 'u') {
    state_ = State::Hex;
    count_ = 0;
    unit_ = 0;
    return p + 1;
  }
  if (high_ != 0) {
    high_ = 0;
    replacement();
  }
  const char c = simpleEscape(*p);
  if (c == 0) return fail("invalid escape in a string", p);
  token_ += c;
  state_ = State::String;
  return p + 1;
}

const char* Reader::hex(const char* p) {
  const int h = hexValue(*p);
  if (h < 0) return fail("invalid \\u escape in a string", p);
  unit_ = unit_ * 16 + static_cast<char32_t>(h);
  if (++count_ < 4) return p + 1;
  // Set before codeUnit, which changes it to AfterHigh when the unit is a high surrogate.
  state_ = State::String;
  codeUnit(unit_);
  return p + 1;
}

void Reader::codeUnit(char32_t unit) {
  if (high_ != 0) {
    if (isLowSurrogate(unit)) {
      text::appendUtf8(token_, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return;
    }
    // The waiting surrogate found no partner; the new unit is then judged by itself, and may be a
    // high surrogate that waits in turn.
    high_ = 0;
    replacement();
  }
  if (isHighSurrogate(unit)) {
    high_ = unit;
    state_ = State::AfterHigh;
  } else if (isLowSurrogate(unit)) {
    replacement();
  } else {
    text::appendUtf8(token_, unit);
  }
}

void Reader::replacement() {
  token_ += kReplacement;
}

// Checks the grammar and passes the number on as text, without converting it. In the switch,
// continue consumes the byte at p, while break means that the number or the piece ends at p.
const char* Reader::number(const char* p, const char* end) {
  const char* const start = p;
  for (; p < end; ++p) {
    const char c = *p;
    switch (numberPart_) {
      case NumberPart::Sign:
        if (c == '-') {
          numberPart_ = NumberPart::Minus;
          continue;
        }
        [[fallthrough]];
      case NumberPart::Minus:
        if (!isDigit(c)) return fail("invalid number", p);
        numberPart_ = c == '0' ? NumberPart::Zero : NumberPart::Integer;
        continue;
      case NumberPart::Integer:
        while (p < end && isDigit(*p)) ++p;
        if (p == end) break;
        [[fallthrough]];
      // No digit may follow a leading zero: 01 is reported as the number 0, and the 1 is then
      // refused as text after a value.
      case NumberPart::Zero:
        if (*p == '.') {
          numberPart_ = NumberPart::Point;
          continue;
        }
        if (*p == 'e' || *p == 'E') {
          numberPart_ = NumberPart::E;
          continue;
        }
        break;
      case NumberPart::Point:
        if (!isDigit(c)) return fail("invalid number: no digit after the point", p);
        numberPart_ = NumberPart::Fraction;
        continue;
      case NumberPart::Fraction:
        while (p < end && isDigit(*p)) ++p;
        if (p == end) break;
        if (*p == 'e' || *p == 'E') {
          numberPart_ = NumberPart::E;
          continue;
        }
        break;
      case NumberPart::E:
        if (c == '+' || c == '-') {
          numberPart_ = NumberPart::ExponentSign;
          continue;
        }
        [[fallthrough]];
      case NumberPart::ExponentSign:
        if (!isDigit(c)) return fail("invalid number: no digit in the exponent", p);
        numberPart_ = NumberPart::Exponent;
        continue;
      case NumberPart::Exponent:
        while (p < end && isDigit(*p)) ++p;
        break;
    }
    // The number ends before p (or the piece ends at p).
    if (p == end) break;
    if (token_.empty()) {
      binder_.number(std::string_view(start, static_cast<std::size_t>(p - start)));
    } else {
      // Earlier pieces left a beginning: "12" and then "3," give 123. If this piece opens with the
      // comma, nothing is added and token_ is already whole.
      token_.append(start, p);
      binder_.number(token_);
      token_.clear();
    }
    state_ = State::AfterValue;
    return nextString(p, end);
  }
  // The piece ended inside the number, or just after it, which cannot be told apart yet; the next
  // piece or finish decides.
  token_.append(start, end);
  return end;
}

// count_ is the number of letters matched so far, so "tr" and "ue" in two pieces still make true.
// A letter after the word, as in truex, is refused by afterValue.
const char* Reader::literal(const char* p, const char* end) {
  while (p < end && count_ < word_.size()) {
    if (*p != word_[count_]) return fail("invalid literal", p);
    ++p;
    ++count_;
  }
  if (count_ < word_.size()) return p;
  state_ = State::AfterValue;
  if (word_[0] == 'n') {
    binder_.null();
  } else {
    binder_.boolean(word_[0] == 't');
  }
  return p;
}

const char* Reader::bom(const char* p) {
  if (*p != kByteOrderMark[count_]) {
    failAt("expected a value, found byte 0xEF", 0);
  } else if (++count_ == kByteOrderMark.size()) {
    failAt("byte order mark at the start of the text", 0);
  }
  return p + 1;
}

// p must point at a byte of the current piece, never at its end, since that byte is read here.
// With 10 bytes in earlier pieces, an error at the third byte of this one is at byte 12.
const char* Reader::fail(std::string_view cause, const char* p) {
  const std::size_t at = offset_ + static_cast<std::size_t>(p - pieceBegin_);
  failAt(*p == '\0' ? std::string_view("NUL byte") : cause, at);
  return p;
}

void Reader::failAt(std::string_view cause, std::size_t at) {
  state_ = State::Stopped;
  error_ = "malformed JSON: ";
  error_ += cause;
  error_ += " (at byte " + std::to_string(at) + ")";
}

}  // namespace tovran::json::legacy
