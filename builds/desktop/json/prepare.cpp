#include "json/prepare.hpp"

#include <array>
#include <charconv>
#include <cstddef>

#include "common/text.hpp"
#include "json/binding.hpp"
#include "json/grammar.hpp"

namespace tovran::json::detail {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementEscape = "\\ufffd";

// A number the parser refuses although it is valid JSON: more than 300
// integer digits, or a positive exponent above 308. Other tokens,
// including malformed ones, are left alone. Kept out of the scan's loop,
// which only calls it for tokens of five bytes or more.
[[gnu::noinline]] bool parserRefuses(std::string_view t) {
  const NumberToken n = scanNumber(t);
  if (n.length != t.size()) return false;
  return n.integer.size() > 300 || exponentValue(n) > 308;
}

// A number the parser takes with the same meaning for binding as `t`:
// never an integer (both have an exponent), the same double, or an
// overflowing one.
std::string equivalentNumber(std::string_view t) {
  double value = 0;
  if (!parseDouble(t, value)) return t[0] == '-' ? "-9e308" : "9e308";
  std::array<char, 64> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  return std::string(buf.data(), r.ptr);
}

enum class Scan { Clean, NeedsRewrite, Malformed };

// One walk over the body. Without an output it stops at the first thing
// to rewrite; with one it writes the rewritten body there.
class Scanner {
 public:
  Scanner(std::string_view s, std::string* out) : s_(s), out_(out) {}

  Scan run(std::string& error) {
    const char* const s = s_.data();
    const std::size_t n = s_.size();
    bool inString = false;
    std::size_t i = 0;
    while (i < n) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == 0) {
        error = "NUL byte at offset " + std::to_string(i);
        return Scan::Malformed;
      }
      if (!inString) {
        if (c == '"') {
          inString = true;
          ++i;
        } else if (c == '-' || isDigit(static_cast<char>(c))) {
          i = number(i);
          if (i == kStop) return Scan::NeedsRewrite;
        } else {
          ++i;
        }
      } else if (c == '"') {
        inString = false;
        ++i;
      } else if (c == '\\') {
        i = escape(i);
        if (i == kStop) return Scan::NeedsRewrite;
      } else if (c >= 0x80) {
        i = multiByte(i);
        if (i == kStop) return Scan::NeedsRewrite;
      } else {
        ++i;
      }
    }
    if (out_ == nullptr) return Scan::Clean;
    out_->append(s + copied_, n - copied_);
    return Scan::NeedsRewrite;
  }

 private:
  // What a step returns instead of where the next one starts when there
  // is something to rewrite and no output to write it to.
  static constexpr std::size_t kStop = std::string_view::npos;

  // Writes `with` in place of s_[from, to); false without an output.
  bool replace(std::size_t from, std::size_t to, std::string_view with) {
    if (out_ == nullptr) return false;
    out_->append(s_.data() + copied_, from - copied_);
    out_->append(with);
    copied_ = to;
    return true;
  }

  // Outside strings, at a minus or a digit: the whole run of number bytes.
  std::size_t number(std::size_t i) {
    std::size_t end = i;
    while (end < s_.size() && isNumberByte(s_[end])) ++end;
    if (end - i < 5) return end;  // within both of the parser's limits
    const std::string_view token = s_.substr(i, end - i);
    if (parserRefuses(token) && !replace(i, end, equivalentNumber(token))) return kStop;
    return end;
  }

  // In a string, at a backslash.
  std::size_t escape(std::size_t i) {
    if (i + 1 < s_.size() && s_[i + 1] == 'u') {
      const UnicodeEscape u = unicodeEscape(s_.substr(i));
      if (u.kind == UnicodeEscape::Kind::Character) return i + u.length;
      if (u.kind == UnicodeEscape::Kind::Unpaired) {
        return replace(i, i + u.length, kReplacementEscape) ? i + u.length : kStop;
      }
    }
    // Skip the escaped character so that \" does not end the string; a
    // bad escape is the parser's to report. A NUL is left for run().
    if (i + 1 < s_.size() && s_[i + 1] != '\0') return i + 2;
    return i + 1;
  }

  // In a string, at a byte from 0x80 up.
  std::size_t multiByte(std::size_t i) {
    const text::Decoded d = text::decodeUtf8(s_.substr(i));
    if (!d.valid && !replace(i, i + 1, kReplacementUtf8)) return kStop;
    return i + d.length;
  }

  const std::string_view s_;
  std::string* const out_;
  std::size_t copied_ = 0;  // s_[0, copied_) is already in *out_
};

}  // namespace

PreparedText prepareText(std::string_view body) {
  PreparedText p;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    p.error = "byte order mark at the start of the text";
    return p;
  }
  switch (Scanner(body, nullptr).run(p.error)) {
    case Scan::Malformed:
      return p;
    case Scan::Clean:
      p.ok = true;
      return p;
    case Scan::NeedsRewrite:
      break;
  }
  p.text.reserve(body.size() + body.size() / 16 + 16);
  if (Scanner(body, &p.text).run(p.error) == Scan::Malformed) return p;
  p.ok = true;
  p.rewritten = true;
  return p;
}

}  // namespace tovran::json::detail
