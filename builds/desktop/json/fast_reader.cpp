#include "json/fast_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "common/text.hpp"
#include "json/binder.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovran::json::detail {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p, or -1.
long hex4(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hexValue(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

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

class Reader {
 public:
  Reader(std::string_view text, Binder& binder)
      : p_(text.data()), end_(text.data() + text.size()), binder_(binder) {}

  FastRead run() {
    for (;;) {
      skipSpace();
      if (p_ == end_) return FastRead::Declined;
      // A value.
      switch (*p_) {
        case '{':
        case '[': {
          const bool object = *p_ == '{';
          ++p_;
          if (!(object ? binder_.StartObject() : binder_.StartArray())) return FastRead::Stopped;
          skipSpace();
          if (p_ < end_ && *p_ == (object ? '}' : ']')) {
            ++p_;
            if (!(object ? binder_.EndObject(0) : binder_.EndArray(0))) return FastRead::Stopped;
            break;
          }
          open_.push_back(object ? '{' : '[');
          if (object && !key()) return FastRead::Declined;
          continue;
        }
        case '"': {
          std::string_view s;
          if (!string(s)) return FastRead::Declined;
          if (!binder_.String(s.data(), static_cast<rapidjson::SizeType>(s.size()), true)) {
            return FastRead::Stopped;
          }
          break;
        }
        case 't':
          if (!literal("true")) return FastRead::Declined;
          if (!binder_.Bool(true)) return FastRead::Stopped;
          break;
        case 'f':
          if (!literal("false")) return FastRead::Declined;
          if (!binder_.Bool(false)) return FastRead::Stopped;
          break;
        case 'n':
          if (!literal("null")) return FastRead::Declined;
          if (!binder_.Null()) return FastRead::Stopped;
          break;
        default: {
          std::string_view n;
          if (!number(n)) return FastRead::Declined;
          if (!binder_.RawNumber(n.data(), static_cast<rapidjson::SizeType>(n.size()), true)) {
            return FastRead::Stopped;
          }
          break;
        }
      }
      // After a value: close what ends here, then a comma or the end.
      for (;;) {
        skipSpace();
        if (open_.empty()) return p_ == end_ ? FastRead::Complete : FastRead::Declined;
        if (p_ == end_) return FastRead::Declined;
        const char c = *p_++;
        const bool inObject = open_.back() == '{';
        if (c == ',') {
          if (inObject) {
            skipSpace();
            if (!key()) return FastRead::Declined;
          }
          break;
        }
        if (c != (inObject ? '}' : ']')) return FastRead::Declined;
        open_.pop_back();
        if (!(inObject ? binder_.EndObject(0) : binder_.EndArray(0))) return FastRead::Stopped;
      }
    }
  }

 private:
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
        if (out.size() > std::numeric_limits<rapidjson::SizeType>::max()) return false;
        p_ = q + 1;
        return true;
      }
      if (c >= 0x80) {
        const text::Decoded d =
            text::decodeUtf8(std::string_view(q, static_cast<std::size_t>(end_ - q)));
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
      if (end_ - q < 2) return false;
      std::size_t length = 2;
      switch (q[1]) {
        case '"':
        case '\\':
        case '/':
          scratch_ += q[1];
          break;
        case 'b':
          scratch_ += '\b';
          break;
        case 'f':
          scratch_ += '\f';
          break;
        case 'n':
          scratch_ += '\n';
          break;
        case 'r':
          scratch_ += '\r';
          break;
        case 't':
          scratch_ += '\t';
          break;
        case 'u': {
          if (end_ - q < 6) return false;
          const long u = hex4(q + 2);
          if (u < 0) return false;
          char32_t cp = static_cast<char32_t>(u);
          length = 6;
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (end_ - q < 12 || q[6] != '\\' || q[7] != 'u') return false;
            const long low = hex4(q + 8);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            length = 12;
          } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
          }
          text::appendUtf8(scratch_, cp);
          break;
        }
        default:
          return false;
      }
      p_ = q + length;
      run = p_;
    }
  }

  bool number(std::string_view& out) {
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    if (q == end_) return false;
    if (*q == '0') {
      ++q;
    } else if (*q >= '1' && *q <= '9') {
      while (q < end_ && isDigit(*q)) ++q;
    } else {
      return false;
    }
    if (q < end_ && *q == '.') {
      const char* digits = ++q;
      while (q < end_ && isDigit(*q)) ++q;
      if (q == digits) return false;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < end_ && (*q == '+' || *q == '-')) ++q;
      const char* digits = q;
      while (q < end_ && isDigit(*q)) ++q;
      if (q == digits || q - digits > 2) return false;
    }
    if (q - p_ > 40) return false;
    out = std::string_view(p_, static_cast<std::size_t>(q - p_));
    p_ = q;
    return true;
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
