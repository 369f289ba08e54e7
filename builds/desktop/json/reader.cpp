#include "json/reader.hpp"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/text.hpp"
#include "json/grammar.hpp"

namespace tovran::json::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline unsigned char byteAt(const char* p) {
  return static_cast<unsigned char>(*p);
}

inline std::string_view between(const char* from, const char* to) {
  return std::string_view(from, static_cast<std::size_t>(to - from));
}

// The specials of a string scan in the 16 bytes at p, one bit each.
inline unsigned specialMask(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed comparison: bytes from 0x80 up are negative, so below 0x20 too.
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

const char* findSpecialBytewise(const char* p, const char* end) {
  for (; p < end; ++p) {
    const unsigned char c = byteAt(p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
  }
  return end;
}

const char* findSpecialSse2(const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    const unsigned mask = specialMask(p);
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  return findSpecialBytewise(p, end);
}

__attribute__((target("avx2"))) const char* findSpecialAvx2(const char* p, const char* end) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i space = _mm256_set1_epi8(0x20);
  for (; end - p >= 32; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hit = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, backslash)),
        _mm256_cmpgt_epi8(space, v));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  return findSpecialSse2(p, end);
}

// The widest scan this processor has, chosen once per reader.
Reader::FindSpecial widestFindSpecial() {
  return __builtin_cpu_supports("avx2") ? &findSpecialAvx2 : &findSpecialSse2;
}

// A run of white space longer than a few bytes, 16 bytes at a time.
const char* skipLongSpace(const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu;
    if (other != 0) return p + __builtin_ctz(other);
  }
  while (p < end && isSpace(*p)) ++p;
  return p;
}

// The first byte in [p, end) that is not white space: mostly none or one
// space is skipped.
inline const char* skipSpace(const char* p, const char* end) {
  if (p < end) {
    if (byteAt(p) > ' ') return p;
    if (*p == ' ' && p + 1 < end && byteAt(p + 1) > ' ') return p + 1;
  }
  for (int i = 0; i < 4; ++i, ++p) {
    if (p == end || !isSpace(*p)) return p;
  }
  return skipLongSpace(p, end);
}

// A simple escape's character (\" \\ \/ \b \f \n \r \t), or 0 for any
// other letter after the backslash.
constexpr std::array<char, 256> kSimpleEscapes = [] {
  std::array<char, 256> t{};
  t['"'] = '"';
  t['\\'] = '\\';
  t['/'] = '/';
  t['b'] = '\b';
  t['f'] = '\f';
  t['n'] = '\n';
  t['r'] = '\r';
  t['t'] = '\t';
  return t;
}();

// Each byte's value as a hex digit; 0xFF for any other byte.
constexpr std::array<unsigned char, 256> kHexDigits = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const int v = hexValue(static_cast<char>(b));
    t[static_cast<std::size_t>(b)] = v < 0 ? 0xFF : static_cast<unsigned char>(v);
  }
  return t;
}();

inline bool isHexDigit(const char* p) {
  return kHexDigits[byteAt(p)] != 0xFF;
}

// The code unit written by the four hex digits at p, in one step; false
// when one of them is not a hex digit.
inline bool hexUnit(const char* p, char32_t& unit) {
  const unsigned a = kHexDigits[byteAt(p)];
  const unsigned b = kHexDigits[byteAt(p + 1)];
  const unsigned c = kHexDigits[byteAt(p + 2)];
  const unsigned d = kHexDigits[byteAt(p + 3)];
  unit = (a << 12) | (b << 8) | (c << 4) | d;
  return ((a | b | c | d) & 0xF0u) == 0;
}

// What the bytes at q[6..) say of the high surrogate escape at q: the
// start of a low surrogate escape (a pair), not one, or not yet known.
enum class Pairing : unsigned char { Pair, Unpaired, Unknown };

Pairing pairing(const char* q, const char* end) {
  const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(end - q), 12);
  for (std::size_t i = 6; i < have; ++i) {
    const char c = q[i];
    bool fits = false;
    switch (i) {
      case 6:
        fits = c == '\\';
        break;
      case 7:
        fits = c == 'u';
        break;
      case 8:
        fits = c == 'd' || c == 'D';
        break;
      case 9:
        fits = (c >= 'c' && c <= 'f') || (c >= 'C' && c <= 'F');
        break;
      default:
        fits = isHexDigit(q + i);
        break;
    }
    if (!fits) return Pairing::Unpaired;
  }
  return have == 12 ? Pairing::Pair : Pairing::Unknown;
}

// For a UTF-8 sequence of 2, 3 or 4 bytes read as a little-endian word:
// the bits of its third and fourth bytes that mark them as continuation
// bytes (10xxxxxx), and their values.
constexpr std::uint32_t kContinuationMask[5] = {0, 0, 0, 0x00C00000, 0xC0C00000};
constexpr std::uint32_t kContinuationBits[5] = {0, 0, 0, 0x00800000, 0x80800000};

// A long string's room doubles up to 32 MiB and grows by steps of 32 MiB
// past that, so that it stays within a step of its length. Each growth
// holds the old room and the copy side by side: a text that runs into an
// answer's 64 MiB cap is copied last at 32 MiB (32 MiB beside 32), never
// at 48 MiB (48 beside 48).
constexpr std::size_t kGrowthStep = std::size_t{32} << 20;

std::size_t grownCapacity(std::size_t capacity, std::size_t needed) {
  if (needed <= kGrowthStep) return std::max(needed, 2 * capacity);
  return (needed + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
}

}  // namespace

Reader::Reader(Target root, Roads roads)
    : binder_(root, roads), plain_(roads == Roads::Plain), findSpecial_(widestFindSpecial()) {}

bool Reader::feed(std::string_view piece) {
  if (state_ == State::Stopped) return false;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  if (carryLength_ > 0) p = resumeCarry(p, end);
  base_ = piece.data();
  baseOffset_ = offset_;
  if (state_ != State::Stopped) run(p, end);
  offset_ += piece.size();
  return state_ != State::Stopped;
}

DecodeResult Reader::finish() {
  if (state_ != State::Stopped && carryLength_ > 0) {
    if (state_ == State::String) {
      failAt("the text ends inside a string", offset_);
    } else if (carry_[0] == kByteOrderMark[0]) {
      failAt("expected a value, found byte 0xEF", 0);
    } else {
      failAt("the text ends before the value is complete", offset_);
    }
  }
  switch (state_) {
    case State::Stopped:
    case State::AfterValue:
      break;
    case State::Number:
      if (numberGathered() != nullptr) failAt("the text ends inside a number", offset_);
      break;
    case State::String:
      failAt("the text ends inside a string", offset_);
      break;
    default:
      failAt(state_ == State::Value && depth_ == 0 ? "the text holds no value"
                                                   : "the text ends before the value is complete",
             offset_);
      break;
  }
  if (state_ == State::AfterValue && depth_ != 0) {
    failAt("the text ends before the value is complete", offset_);
  }
  DecodeResult result;
  if (state_ == State::Stopped) {
    result.error = std::move(error_);
    return result;
  }
  state_ = State::Stopped;
  result.wellFormed = true;
  result.typesMatched = binder_.typesMatched();
  result.error = binder_.takeError();
  return result;
}

const char* Reader::run(const char* p, const char* end) {
  while (p < end) {
    switch (state_) {
      case State::String:
        p = string(p, end);
        break;
      case State::Number:
        p = numberGoesOn(p, end);
        break;
      case State::Stopped:
        return p;
      default:
        p = structural(p, end);
        break;
    }
  }
  return p;
}

const char* Reader::resumeCarry(const char* p, const char* end) {
  while (carryLength_ > 0 && p < end) {
    const std::size_t take = std::min(kCarry - carryLength_, static_cast<std::size_t>(end - p));
    std::memcpy(carry_ + carryLength_, p, take);
    const std::size_t length = carryLength_ + take;
    p += take;
    carryLength_ = 0;
    base_ = carry_;
    baseOffset_ = carryAt_;
    // Reads the token and whatever follows it in the buffer; a token cut
    // again at the buffer's end is carried on, and more of the piece added.
    run(carry_, carry_ + length);
  }
  return p;
}

const char* Reader::carry(const char* p, const char* end) {
  const auto length = static_cast<std::size_t>(end - p);
  carryAt_ = position(p);
  std::memmove(carry_, p, length);
  carryLength_ = static_cast<std::uint8_t>(length);
  return end;
}

// Between tokens: the transitions after a value, a key, a comma, an open
// or a close, for as many tokens as follow each other here.
const char* Reader::structural(const char* p, const char* end) {
  for (;;) {
    p = skipSpace(p, end);
    if (p == end) return p;
    const char c = *p;
    switch (state_) {
      case State::Value:
        p = value(p, end);
        break;
      case State::ValueOrClose:
        if (c == ']') {
          close();
          ++p;
        } else {
          p = value(p, end);
        }
        break;
      case State::KeyOrClose:
        if (c == '}') {
          close();
          ++p;
          break;
        }
        [[fallthrough]];
      case State::Key:
        if (c != '"') {
          return fail(state_ == State::Key ? "expected a key in quotes" : "expected a key or '}'",
                      p);
        }
        inKey_ = true;
        state_ = State::String;
        return p + 1;
      case State::Colon:
        p = afterKey(p, end);
        break;
      case State::AfterValue:
        p = afterValueAt(p, end);
        break;
      default:
        return p;
    }
    if (state_ > State::AfterValue) return p;
  }
}

// The transitions and the end of a string are on the road of every value:
// inlined where they are used.
[[gnu::always_inline]] inline const char* Reader::stringBegunAt(const char* p, const char* end,
                                                                bool key) {
  p = skipSpace(p, end);
  if (p < end && *p == '"') {
    inKey_ = key;
    state_ = State::String;
    return p + 1;
  }
  return p;
}

[[gnu::always_inline]] inline const char* Reader::afterKey(const char* p, const char* end) {
  if (*p != ':') return fail("expected ':' after a key", p);
  state_ = State::Value;
  // The usual value, a string, begun here rather than on the next turn.
  return stringBegunAt(p + 1, end, false);
}

[[gnu::always_inline]] inline const char* Reader::afterValueAt(const char* p, const char* end) {
  afterValue(*p, position(p));
  if (state_ != State::Key) return p + 1;
  // After a comma in an object: the key, begun here.
  return stringBegunAt(p + 1, end, true);
}

[[gnu::always_inline]] inline void Reader::afterValue(char c, std::size_t at) {
  if (depth_ == 0) {
    failAt(c == '\0' ? "NUL byte" : "text after the value", at);
    return;
  }
  const bool inObject = innermostIsObject();
  if (c == ',') {
    state_ = inObject ? State::Key : State::Value;
  } else if (c == (inObject ? '}' : ']')) {
    close();
  } else {
    failAt(c == '\0'  ? std::string_view("NUL byte")
           : inObject ? "expected ',' or '}'"
                      : "expected ',' or ']'",
           at);
  }
}

const char* Reader::value(const char* p, const char* end) {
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
      return literal(p, end, "true");
    case 'f':
      return literal(p, end, "false");
    case 'n':
      return literal(p, end, "null");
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
      return number(p, end);
    default:
      if (*p == kByteOrderMark[0] && position(p) == 0) return byteOrderMark(p, end);
      return fail("expected a value", p);
  }
}

const char* Reader::literal(const char* p, const char* end, std::string_view word) {
  const std::size_t have = std::min(word.size(), static_cast<std::size_t>(end - p));
  for (std::size_t i = 1; i < have; ++i) {
    if (p[i] != word[i]) return fail("invalid literal", p + i);
  }
  if (have < word.size()) return carry(p, end);
  state_ = State::AfterValue;
  if (word[0] == 'n') {
    binder_.null();
  } else {
    binder_.boolean(word[0] == 't');
  }
  return p + word.size();
}

const char* Reader::byteOrderMark(const char* p, const char* end) {
  const std::size_t have = std::min(kByteOrderMark.size(), static_cast<std::size_t>(end - p));
  if (between(p, p + have) != kByteOrderMark.substr(0, have)) {
    failAt("expected a value, found byte 0xEF", 0);
    return p;
  }
  if (have < kByteOrderMark.size()) return carry(p, end);
  failAt("byte order mark at the start of the text", 0);
  return p;
}

const char* Reader::number(const char* p, const char* end) {
  // The usual number, a few digits without a sign, a point or an exponent
  // that a byte of this piece ends, is read here with its value.
  if (!plain_) {
    if (const ShortInteger s = scanShortInteger(between(p, end)); s.length != 0) {
      binder_.integer(std::string_view(p, s.length), s.value);
      state_ = State::AfterValue;
      return p + s.length;
    }
  }
  const NumberToken t = scanNumber(between(p, end), false);
  switch (t.outcome) {
    case NumberToken::Outcome::Number:
      binder_.number(std::string_view(p, t.length));
      state_ = State::AfterValue;
      return p + t.length;
    case NumberToken::Outcome::Invalid:
      return fail(t.cause, p + t.length);
    case NumberToken::Outcome::Unfinished:
      break;
  }
  numberAt_ = position(p);
  appendToken(p, end);
  state_ = State::Number;
  return end;
}

// A number that went on past a piece's end: its bytes are gathered up to
// the first byte that cannot be one of them, then scanned whole.
const char* Reader::numberGoesOn(const char* p, const char* end) {
  const char* r = p;
  while (r < end && isNumberByte(*r)) ++r;
  appendToken(p, r);
  if (r == end) return end;
  if (const char* unfinished = numberGathered()) fail(unfinished, r);
  return r;
}

const char* Reader::numberGathered() {
  const NumberToken t = scanNumber(token_, true);
  const char* unfinished = nullptr;
  if (t.outcome == NumberToken::Outcome::Number) {
    binder_.number(std::string_view(token_).substr(0, t.length));
    state_ = State::AfterValue;
    // Bytes gathered past the number's end cannot follow a value.
    if (t.length < token_.size()) afterValue(token_[t.length], numberAt_ + t.length);
  } else if (t.length == token_.size()) {
    unfinished = t.cause;
  } else {
    failAt(t.cause, numberAt_ + t.length);
  }
  token_.clear();
  return unfinished;
}

bool Reader::open(char bracket, const char* p) {
  if (depth_ >= kMaxNesting) {
    fail("nesting deeper than " + std::to_string(kMaxNesting), p);
    return false;
  }
  const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
  if (bracket == '{') {
    objects_[depth_ / 64] |= bit;
  } else {
    objects_[depth_ / 64] &= ~bit;
  }
  ++depth_;
  if (bracket == '{') {
    binder_.startObject();
  } else {
    binder_.startArray();
  }
  return true;
}

void Reader::close() {
  const bool object = innermostIsObject();
  --depth_;
  state_ = State::AfterValue;
  if (object) {
    binder_.endObject();
  } else {
    binder_.endArray();
  }
}

const char* Reader::string(const char* p, const char* end) {
  const char* run = p;  // the start of the text not yet in token_
  for (;;) {
    const char* q = nullptr;
    // A key begun here that is the one its record expects next, written
    // as its field writes it: bound as it is matched, with no scan.
    const bool expected = inKey_ && p == run && token_.empty() && !plain_ &&
                          (q = binder_.expectedKeyAt(p, end)) != nullptr;
    if (!expected) {
      // The first 16 bytes inline, for the many short strings; the rest
      // with the widest scan there is.
      if (end - p >= 16) {
        const unsigned mask = specialMask(p);
        q = mask != 0 ? p + __builtin_ctz(mask) : findSpecial_(p + 16, end);
      } else {
        q = findSpecialBytewise(p, end);
      }
      if (q == end) {
        appendToken(run, end);
        return end;
      }
    }
    const unsigned char c = byteAt(q);
    if (c == '"') {
      const bool key = inKey_;
      if (expected) {
        state_ = State::Colon;
      } else if (token_.empty()) {
        // The whole text is in this piece, unchanged: no copy.
        stringDone(between(run, q), false);
      } else {
        appendToken(run, q);
        stringDone(token_, true);
      }
      // What follows a string, up to the next string (a key's value, the
      // key after a value), read on here.
      p = skipSpace(q + 1, end);
      if (p == end) return p;
      p = key ? afterKey(p, end) : afterValueAt(p, end);
      if (state_ != State::String) {
        // Up to the next string (past a close, a comma and an open, or
        // a number), without leaving the string's reading.
        if (state_ > State::AfterValue) return p;
        p = structural(p, end);
        if (state_ != State::String) return p;
      }
      run = p;
      continue;
    }
    if (c == '\\') {
      appendToken(run, q);
      const char* const next = escape(q, end);
      if (next == nullptr) return carry(q, end);
      if (state_ == State::Stopped) return next;
      p = run = next;
      continue;
    }
    if (c < 0x20) return fail("control character in a string", q);
    // Bytes from 0x80 up: a well-formed sequence and those right after it
    // are passed over here, without a scan between them.
    for (;;) {
      const text::Utf8Lead lead = text::kUtf8Leads[byteAt(q)];
      if (lead.length >= 2 && !plain_ && end - q >= 4 && byteAt(q + 1) >= lead.low &&
          byteAt(q + 1) <= lead.high) {
        // The usual case, a whole sequence in the piece: its bytes after
        // the second are checked in one step.
        std::uint32_t bytes;
        std::memcpy(&bytes, q, sizeof bytes);
        if ((bytes & kContinuationMask[lead.length]) == kContinuationBits[lead.length]) {
          p = q + lead.length;
          if (p < end && byteAt(p) >= 0x80) {
            q = p;
            continue;
          }
          break;
        }
      }
      const std::size_t have =
          std::min<std::size_t>(lead.length, static_cast<std::size_t>(end - q));
      std::size_t wellFormed = 0;  // bytes of the sequence that fit so far
      if (lead.length != 0) {
        wellFormed = 1;
        if (have > 1 && byteAt(q + 1) >= lead.low && byteAt(q + 1) <= lead.high) {
          wellFormed = 2;
          while (wellFormed < have && (byteAt(q + wellFormed) & 0xC0) == 0x80) ++wellFormed;
        }
      }
      if (lead.length != 0 && wellFormed == lead.length) {
        p = q + lead.length;
        if (p < end && byteAt(p) >= 0x80) {
          q = p;
          continue;
        }
        break;
      }
      appendToken(run, q);
      if (lead.length != 0 && wellFormed == have) return carry(q, end);  // cut by the piece's end
      // Not part of well-formed UTF-8: this byte becomes U+FFFD, and the
      // next one is looked at afresh.
      appendReplacement();
      p = run = q + 1;
      break;
    }
  }
}

// The escape at q, its text added to token_: past it, or nullptr when the
// piece ends before it can be read (or, once stopped, where it failed).
const char* Reader::escape(const char* q, const char* end) {
  if (end - q < 2) return nullptr;
  if (q[1] == 'u') return unicodeEscape(q, end);
  const char c = kSimpleEscapes[byteAt(q + 1)];
  if (c == 0) return fail("invalid escape in a string", q + 1);
  appendToken(&c, &c + 1);
  return q + 2;
}

const char* Reader::unicodeEscape(const char* q, const char* end) {
  const auto have = static_cast<std::size_t>(end - q);
  char32_t unit = 0;
  if (have < 6 || !hexUnit(q + 2, unit)) {
    for (std::size_t i = 2; i < std::min<std::size_t>(have, 6); ++i) {
      if (!isHexDigit(q + i)) return fail("invalid \\u escape in a string", q + i);
    }
    return nullptr;
  }
  makeRoom(4);
  if (!isHighSurrogate(unit)) {
    if (isLowSurrogate(unit)) {
      appendReplacement();
    } else {
      appendCodePoint(unit);
    }
    return q + 6;
  }
  switch (pairing(q, end)) {
    case Pairing::Unknown:
      return nullptr;
    case Pairing::Unpaired:
      appendReplacement();
      return q + 6;
    case Pairing::Pair:
      break;
  }
  char32_t low = 0;
  hexUnit(q + 8, low);
  appendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  return q + 12;
}

[[gnu::always_inline]] inline void Reader::stringDone(std::string_view text, bool inToken) {
  if (inKey_) {
    binder_.key(text);
    state_ = State::Colon;
  } else {
    if (inToken) {
      binder_.string(token_);  // moved on when long
    } else {
      binder_.string(text);
    }
    state_ = State::AfterValue;
  }
  if (inToken) token_.clear();  // else it is empty
}

void Reader::appendToken(const char* from, const char* to) {
  const auto n = static_cast<std::size_t>(to - from);
  if (n == 0) return;
  makeRoom(n);
  token_.append(from, n);
}

void Reader::makeRoom(std::size_t n) {
  if (token_.size() + n <= token_.capacity()) return;
  // A fresh string reserves exactly what it is asked for (a string's own
  // reserve would at least double).
  std::string grown;
  grown.reserve(grownCapacity(token_.capacity(), token_.size() + n));
  grown.append(token_);
  token_.swap(grown);
}

void Reader::appendCodePoint(char32_t cp) {
  char bytes[4];
  std::size_t n = 0;
  if (cp < 0x80) {
    bytes[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  token_.append(bytes, n);
}

void Reader::appendReplacement() {
  appendToken(kReplacement.data(), kReplacement.data() + kReplacement.size());
}

const char* Reader::fail(std::string_view cause, const char* p) {
  failAt(*p == '\0' ? std::string_view("NUL byte") : cause, position(p));
  return p;
}

void Reader::failAt(std::string_view cause, std::size_t at) {
  state_ = State::Stopped;
  error_ = "malformed JSON: ";
  error_ += cause;
  error_ += " (at byte " + std::to_string(at) + ")";
}

}  // namespace tovran::json::detail
