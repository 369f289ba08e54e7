#include "json/fast_reader.hpp"

#include <cstddef>
#include <limits>
#include <string>

#include "common/text.hpp"
#include "json/binder.hpp"
#include "json/grammar.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovran::json::detail {

namespace {

// The first byte in [p, end) that a string scan must look at: a quote, a
// backslash, a control character or a byte of a multi-byte sequence.
const char* findSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparison: bytes from 0x80 up are negative, so below 0x20 too.
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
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

class Reader {
 public:
  Reader(std::string_view text, Binder& binder)
      : p_(text.data()), end_(text.data() + text.size()), binder_(binder) {}

  FastRead run() {
    Next next = Next::Value;
    while (next == Next::Value) {
      next = value();
      if (next == Next::AfterValue) next = afterValue();
    }
    if (next == Next::Complete) return FastRead::Complete;
    return next == Next::Stopped ? FastRead::Stopped : FastRead::Declined;
  }

 private:
  // Where the reading goes after a step.
  enum class Next : unsigned char {
    Value,       // a value starts here, after white space
    AfterValue,  // a value has ended: a comma, a close or the end follows
    Complete,
    Stopped,
    Declined,
  };

  // The binder took the value's event, or stopped the reading.
  static Next taken(bool accepted) { return accepted ? Next::AfterValue : Next::Stopped; }

  // A value, after white space.
  Next value() {
    skipSpace();
    if (p_ == end_) return Next::Declined;
    switch (*p_) {
      case '{':
      case '[':
        return open(*p_ == '{');
      case '"': {
        std::string_view s;
        if (!string(s)) return Next::Declined;
        return taken(binder_.String(s.data(), static_cast<rapidjson::SizeType>(s.size()), true));
      }
      case 't':
        return literal("true") ? taken(binder_.Bool(true)) : Next::Declined;
      case 'f':
        return literal("false") ? taken(binder_.Bool(false)) : Next::Declined;
      case 'n':
        return literal("null") ? taken(binder_.Null()) : Next::Declined;
      default: {
        std::string_view n;
        if (!number(n)) return Next::Declined;
        return taken(binder_.RawNumber(n.data(), static_cast<rapidjson::SizeType>(n.size()), true));
      }
    }
  }

  // At { or [. An empty one is a whole value; else its first member
  // (after the key, in an object) is the next value.
  Next open(bool object) {
    ++p_;
    if (!(object ? binder_.StartObject() : binder_.StartArray())) return Next::Stopped;
    skipSpace();
    if (p_ < end_ && *p_ == (object ? '}' : ']')) {
      ++p_;
      return taken(object ? binder_.EndObject(0) : binder_.EndArray(0));
    }
    open_.push_back(object ? '{' : '[');
    if (object && !key()) return Next::Declined;
    return Next::Value;
  }

  // Closes what ends here, then reads a comma (and in an object the next
  // key) or, with nothing left open, the end of the text.
  Next afterValue() {
    for (;;) {
      skipSpace();
      if (open_.empty()) return p_ == end_ ? Next::Complete : Next::Declined;
      if (p_ == end_) return Next::Declined;
      const char c = *p_++;
      const bool inObject = open_.back() == '{';
      if (c == ',') {
        if (inObject) {
          skipSpace();
          if (!key()) return Next::Declined;
        }
        return Next::Value;
      }
      if (c != (inObject ? '}' : ']')) return Next::Declined;
      open_.pop_back();
      if (!(inObject ? binder_.EndObject(0) : binder_.EndArray(0))) return Next::Stopped;
    }
  }

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  // A key and its colon; the binder always takes keys.
  bool key() {
    std::string_view k;
    if (p_ == end_ || *p_ != '"' || !string(k)) return false;
    binder_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()), true);
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // At the opening quote. `out` is the decoded text: a view of the body
  // when the string has no escapes, else of scratch_.
  bool string(std::string_view& out) {
    ++p_;
    const char* const start = p_;
    const char* run = p_;  // start of the raw text not yet in scratch_
    bool escaped = false;
    for (;;) {
      const char* q = findSpecial(p_, end_);
      if (q == end_) return false;
      const auto c = static_cast<unsigned char>(*q);
      if (c == '"') {
        if (escaped) {
          scratch_.append(run, q);
          out = scratch_;
        } else {
          out = std::string_view(start, static_cast<std::size_t>(q - start));
        }
        p_ = q + 1;
        return out.size() <= std::numeric_limits<rapidjson::SizeType>::max();
      }
      if (c >= 0x80) {
        const text::Decoded d = text::decodeUtf8(rest(q));
        if (!d.valid) return false;
        p_ = q + d.length;
        continue;
      }
      if (c != '\\') return false;  // a control character
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(run, q);
      const std::size_t length = unescape(q);
      if (length == 0) return false;
      p_ = q + length;
      run = p_;
    }
  }

  // At a backslash: appends the escaped character to scratch_ and returns
  // the escape's length, or 0 for an escape the reader declines.
  std::size_t unescape(const char* q) {
    if (end_ - q < 2) return 0;
    if (q[1] != 'u') {
      const char c = simpleEscape(q[1]);
      if (c == 0) return 0;
      scratch_ += c;
      return 2;
    }
    const UnicodeEscape u = unicodeEscape(rest(q));
    if (u.kind != UnicodeEscape::Kind::Character) return 0;
    text::appendUtf8(scratch_, u.codePoint);
    return u.length;
  }

  bool number(std::string_view& out) {
    const NumberToken n = scanNumber(rest(p_));
    if (n.length == 0 || n.length > 40 || n.exponent.size() > 2) return false;
    out = std::string_view(p_, n.length);
    p_ += n.length;
    return true;
  }

  std::string_view rest(const char* from) const {
    return std::string_view(from, static_cast<std::size_t>(end_ - from));
  }

  const char* p_;
  const char* const end_;
  Binder& binder_;
  std::string open_;     // '{' or '[' for each open container
  std::string scratch_;  // the decoded text of a string with escapes
};

}  // namespace

FastRead readFast(std::string_view text, Binder& binder) {
  return Reader(text, binder).run();
}

}  // namespace tovran::json::detail
