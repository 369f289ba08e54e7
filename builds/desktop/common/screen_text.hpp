// Text of one screen (or part of one) on its way to the terminal. The
// program's own words and values that came from outside (the account
// service, the session file, the command line, the environment) are kept
// apart, so that the printer can make control characters in the outside
// values visible on a terminal while the program's own text, emoji and
// line feeds included, goes out as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovran {

class ScreenText {
 public:
  // A byte range of text() that holds an outside value.
  struct Span {
    std::size_t begin;
    std::size_t end;
  };

  // A screen of the program's own text only.
  static ScreenText ownText(std::string_view text);
  // The program's own text around one outside value.
  static ScreenText around(std::string_view lead, std::string_view value, std::string_view tail);

  // The program's own text.
  ScreenText& own(std::string_view s);
  // A value from outside, as received.
  ScreenText& outside(std::string_view s);
  // An outside value followed by spaces up to `width` code points (never
  // cut: a longer value pushes the rest of the line to the right).
  ScreenText& outsidePadded(std::string_view s, std::size_t width);
  // Spaces after what was appended since byte offset `start`, up to
  // `width` code points for that part.
  ScreenText& padFrom(std::size_t start, std::size_t width);
  // The program's own text padded the same way.
  ScreenText& ownPadded(std::string_view s, std::size_t width);
  // A number in decimal.
  ScreenText& number(std::int64_t n);
  // Appends another piece, its outside spans included.
  ScreenText& append(const ScreenText& other);

  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  const std::vector<Span>& outsideSpans() const { return spans_; }
  bool empty() const { return text_.empty(); }
  // Empties the text, keeping the memory for reuse.
  void clear();

 private:
  std::string text_;
  std::vector<Span> spans_;
};

}  // namespace tovran
