/*
 * Converts number texts to integers and doubles for the binder, and words its error when a value
 * does not fit. Both parsers write their output only on success, so a refused number leaves the
 * member as it was. from_chars reports overflow and underflow with the same code, so parseDouble
 * asks magnitudeAtLeastOne which it was.
 */
#include "json/binding.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "common/text.hpp"
#include "json/binder.hpp"
#include "json/grammar.hpp"

namespace tovran::json::detail {

bool parseInt64(std::string_view number, std::int64_t& out) {
  std::int64_t value = 0;
  const char* end = number.data() + number.size();
  const auto r = std::from_chars(number.data(), end, value);
  // A fraction or exponent stops from_chars early: for 1.5 it ends at the point, so the number is
  // refused, not truncated.
  if (r.ec != std::errc() || r.ptr != end) return false;
  out = value;
  return true;
}

namespace {

// True when the nonzero number `t` (valid JSON number syntax) is at least
// 1 in magnitude, telling overflow from underflow.
bool magnitudeAtLeastOne(std::string_view t) {
  const NumberToken n = scanNumber(t, true);
  // The decimal exponent of the leading nonzero digit, before the exponent.
  long position = 0;
  if (n.integer != "0") {
    position = static_cast<long>(n.integer.size()) - 1;
  } else if (!n.fraction.empty()) {
    const std::size_t zeros = n.fraction.find_first_not_of('0');
    // For 0.00123, zeros is 2 and position is -3, the place of the 1.
    position = -1 - static_cast<long>(zeros == std::string_view::npos ? n.fraction.size() : zeros);
  }
  // 1e400 gives 0 + 400, an overflow; 0.001e-400 gives -3 - 400, an underflow.
  return position + exponentValue(n) >= 0;
}

}  // namespace

bool parseDouble(std::string_view number, double& out) {
  double value = 0;
  const char* end = number.data() + number.size();
  const auto r = std::from_chars(number.data(), end, value);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(number)) return false;  // overflow
    value = number[0] == '-' ? -0.0 : 0.0;          // too small: zero
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = value;
  return true;
}

void Binder::mismatch(const Destination& d, std::string_view jsonType, std::string_view value) {
  if (!typesMatched_) return;  // keep the first
  typesMatched_ = false;
  error_ = "cannot unmarshal ";
  error_ += jsonType;
  if (!value.empty()) {
    constexpr std::size_t kShown = 40;
    error_ += jsonType == "string" ? " \"" : " ";
    // The cut counts bytes and can split a multi-byte character, so the repair must follow it.
    error_ += text::repairUtf8(value.substr(0, kShown));
    if (value.size() > kShown) error_ += "...";
    if (jsonType == "string") error_ += '"';
  }
  switch (d.place) {
    case Place::TopLevel:
      error_ += " into the top-level value";
      break;
    case Place::Member:
      error_ += " into field \"";
      error_ += d.key;
      error_ += '"';
      break;
    case Place::Element:
      error_ += " into an element of field \"";
      error_ += d.key;
      error_ += '"';
      break;
  }
  error_ += " (expects ";
  error_ += d.target.ops->expects;
  error_ += ')';
}

}  // namespace tovran::json::detail
