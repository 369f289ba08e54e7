#include "json/binding.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <system_error>

#include "json/binder.hpp"
#include "json/prepare.hpp"

namespace tovran::json::detail {

bool parseInt64(std::string_view number, std::int64_t& out) {
  std::int64_t value = 0;
  const char* end = number.data() + number.size();
  const auto r = std::from_chars(number.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end) return false;
  out = value;
  return true;
}

namespace {

// True when the nonzero number `t` (valid JSON number syntax) is at least
// 1 in magnitude, telling overflow from underflow.
bool magnitudeAtLeastOne(std::string_view t) {
  std::size_t i = t[0] == '-' ? 1 : 0;
  long position = 0;  // decimal exponent of the leading nonzero digit
  if (t[i] != '0') {
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    position = static_cast<long>(i - start) - 1;
  } else {
    ++i;
    if (i < t.size() && t[i] == '.') {
      ++i;
      position = -1;
      while (i < t.size() && t[i] == '0') {
        ++i;
        --position;
      }
    }
  }
  while (i < t.size() && t[i] != 'e' && t[i] != 'E') ++i;
  long exponent = 0;
  if (i < t.size()) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    for (; i < t.size(); ++i) {
      if (exponent < 1000000000L) exponent = exponent * 10 + (t[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent >= 0;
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

DecodeResult readExact(std::string_view text, bool rewritten, Binder& binder) {
  DecodeResult result;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream,
                                                                                           binder);
  if (parsed.IsError()) {
    if (binder.tooDeep()) {
      result.error = "malformed JSON: nesting deeper than " + std::to_string(kMaxNesting);
    } else {
      result.error = "malformed JSON: ";
      result.error += rapidjson::GetParseError_En(parsed.Code());
      // Offsets in a rewritten body do not match the caller's text.
      if (!rewritten) result.error += " (at byte " + std::to_string(parsed.Offset()) + ")";
    }
    return result;
  }
  result.wellFormed = true;
  result.typesMatched = binder.typesMatched();
  result.error = binder.takeError();
  return result;
}

DecodeResult decodeInto(std::string_view text, Target root) {
  PreparedText prepared = prepareText(text);
  if (!prepared.ok) {
    DecodeResult result;
    result.error = "malformed JSON: " + prepared.error;
    return result;
  }
  Binder binder(root);
  return readExact(prepared.rewritten ? std::string_view(prepared.text) : text, prepared.rewritten,
                   binder);
}

}  // namespace tovran::json::detail
