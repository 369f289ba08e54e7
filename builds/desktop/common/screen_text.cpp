#include "common/screen_text.hpp"

#include <charconv>

#include "common/text.hpp"

namespace tovran {

ScreenText ScreenText::ownText(std::string_view text) {
  ScreenText s;
  s.own(text);
  return s;
}

ScreenText ScreenText::around(std::string_view lead, std::string_view value,
                              std::string_view tail) {
  ScreenText s;
  // Sized at once: the value may be as long as a whole body.
  s.text_.reserve(lead.size() + value.size() + tail.size());
  s.own(lead).outside(value).own(tail);
  return s;
}

ScreenText& ScreenText::own(std::string_view s) {
  text_.append(s);
  return *this;
}

ScreenText& ScreenText::outside(std::string_view s) {
  // Without this, an empty value could leave a span that covers no bytes.
  if (s.empty()) return *this;
  const std::size_t begin = text_.size();
  text_.append(s);
  // Adjacent outside values share one span.
  if (!spans_.empty() && spans_.back().end == begin) {
    spans_.back().end = text_.size();
  } else {
    spans_.push_back(Span{begin, text_.size()});
  }
  return *this;
}

ScreenText& ScreenText::outsideMoved(std::string&& s) {
  if (s.size() < kLongValue) return outside(std::string_view(s));
  addLong(LongValue{text_.size(), std::move(s), {}});
  return *this;
}

ScreenText& ScreenText::outsideReferenced(std::string_view s) {
  if (s.size() < kLongValue) return outside(s);
  addLong(LongValue{text_.size(), {}, s});
  return *this;
}

void ScreenText::addLong(LongValue value) {
  longBytes_ += value.value().size();
  longs_.push_back(std::move(value));
}

ScreenText& ScreenText::outsidePadded(std::string_view s, std::size_t width) {
  const std::size_t start = text_.size();
  return outside(s).padFrom(start, width);
}

ScreenText& ScreenText::padFrom(std::size_t start, std::size_t width) {
  std::size_t count = text::codePointCount(std::string_view(text_).substr(start));
  for (const LongValue& value : longs_) {
    if (value.at >= start) count += text::codePointCount(value.value());
  }
  if (count < width) text_.append(width - count, ' ');
  return *this;
}

ScreenText& ScreenText::ownPadded(std::string_view s, std::size_t width) {
  text_.append(text::padRight(s, width));
  return *this;
}

ScreenText& ScreenText::number(std::int64_t n) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars has room.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  text_.append(digits, r.ptr);
  return *this;
}

ScreenText& ScreenText::spaces(std::size_t n) {
  text_.append(n, ' ');
  return *this;
}

ScreenText& ScreenText::append(const ScreenText& other) {
  const std::size_t offset = text_.size();
  for (const LongValue& value : other.longs_)
    addLong(LongValue{value.at + offset, value.owned, value.view});
  text_.append(other.text_);
  for (const Span& s : other.spans_) {
    if (!spans_.empty() && spans_.back().end == s.begin + offset) {
      spans_.back().end = s.end + offset;
    } else {
      spans_.push_back(Span{s.begin + offset, s.end + offset});
    }
  }
  return *this;
}

ScreenText& ScreenText::append(ScreenText&& other) {
  const std::size_t offset = text_.size();
  for (LongValue& value : other.longs_) value.at += offset;
  std::vector<LongValue> longs = std::move(other.longs_);
  other.longs_.clear();
  other.longBytes_ = 0;
  append(other);
  for (LongValue& value : longs) addLong(std::move(value));
  return *this;
}

std::string ScreenText::text() const {
  std::string all;
  all.reserve(size());
  forEachPart([&](std::string_view part, bool) { all.append(part); });
  return all;
}

void ScreenText::clear() {
  text_.clear();
  spans_.clear();
  longs_.clear();
  longBytes_ = 0;
}

}  // namespace tovran
