// Text of one screen (or part of one) on its way to the terminal. The
// program's own words and values that came from outside (the account
// service, the session file, the command line, the environment) are kept
// apart, so that the printer can make control characters in the outside
// values visible on a terminal while the program's own text, emoji and
// line feeds included, goes out as it is.
//
// A long outside value (kLongValue bytes or more) need not be copied: one
// handed over as a string of its own is moved in, and one added with
// outsideReferenced() is only pointed to. Either way it is printed in its
// place, as any outside value is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovran {

class ScreenText {
 public:
  // A byte range of the inline text that holds an outside value.
  struct Span {
    std::size_t begin;
    std::size_t end;
  };

  // Outside values at least this long are moved or referenced, not copied.
  static constexpr std::size_t kLongValue = 4096;

  // A screen of the program's own text only.
  static ScreenText ownText(std::string_view text);
  // The program's own text around one outside value.
  static ScreenText around(std::string_view lead, std::string_view value, std::string_view tail);

  // The program's own text.
  ScreenText& own(std::string_view s);
  // A value from outside, as received (copied).
  ScreenText& outside(std::string_view s);
  // The same for a value of its own: a long one is moved in.
  ScreenText& outsideMoved(std::string&& s);
  // The same for a value that outlives this text and every copy of it: a
  // long one is pointed to, not copied.
  ScreenText& outsideReferenced(std::string_view s);
  // An outside value followed by spaces up to `width` code points (never
  // cut: a longer value pushes the rest of the line to the right).
  ScreenText& outsidePadded(std::string_view s, std::size_t width);
  // Spaces after what was appended since byte offset `start` of the
  // inline text, up to `width` code points for that part.
  ScreenText& padFrom(std::size_t start, std::size_t width);
  // The program's own text padded the same way.
  ScreenText& ownPadded(std::string_view s, std::size_t width);
  // A number in decimal.
  ScreenText& number(std::int64_t n);
  // `n` spaces.
  ScreenText& spaces(std::size_t n);
  // Appends another piece, its outside values included (a long value it
  // owns is copied by the first, moved by the second).
  ScreenText& append(const ScreenText& other);
  ScreenText& append(ScreenText&& other);

  // Calls `part(text, isOutside)` for each piece of the text in order.
  template <class Part>
  void forEachPart(Part&& part) const;

  // The whole text, long values in their places (a copy: for checks).
  std::string text() const;
  // The outside spans of the inline text (long values are not among them).
  const std::vector<Span>& outsideSpans() const { return spans_; }
  // Bytes in all, long values included.
  std::size_t size() const { return text_.size() + longBytes_; }
  bool empty() const { return size() == 0; }
  // Empties the text, keeping the memory for reuse.
  void clear();

 private:
  // A long outside value printed before byte `at` of the inline text.
  struct LongValue {
    std::size_t at;
    std::string owned;      // the value when it was moved in
    std::string_view view;  // the value when it is referenced
    std::string_view value() const { return owned.empty() ? view : std::string_view(owned); }
  };

  void addLong(LongValue value);
  // Parts of the inline text in [from, to), spans starting at `span`.
  template <class Part>
  void inlineParts(std::size_t& from, std::size_t to, std::size_t& span, Part& part) const;

  std::string text_;
  std::vector<Span> spans_;
  std::vector<LongValue> longs_;
  std::size_t longBytes_ = 0;
};

template <class Part>
void ScreenText::inlineParts(std::size_t& from, std::size_t to, std::size_t& span,
                             Part& part) const {
  const std::string_view text(text_);
  while (from < to) {
    if (span < spans_.size() && spans_[span].begin < to) {
      const Span& s = spans_[span];
      if (s.begin > from) part(text.substr(from, s.begin - from), false);
      const std::size_t begin = std::max(from, s.begin);
      const std::size_t end = std::min(s.end, to);
      part(text.substr(begin, end - begin), true);
      from = end;
      if (end == s.end) ++span;
    } else {
      part(text.substr(from, to - from), false);
      from = to;
    }
  }
}

template <class Part>
void ScreenText::forEachPart(Part&& part) const {
  std::size_t at = 0;
  std::size_t span = 0;
  for (const LongValue& value : longs_) {
    inlineParts(at, value.at, span, part);
    part(value.value(), true);
  }
  inlineParts(at, text_.size(), span, part);
}

}  // namespace tovran
