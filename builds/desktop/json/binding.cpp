#include "json/binding.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <system_error>

#include "json/binder.hpp"
#include "json/grammar.hpp"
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
  const NumberToken n = scanNumber(t);
  // The decimal exponent of the leading nonzero digit, before the exponent.
  long position = 0;
  if (n.integer != "0") {
    position = static_cast<long>(n.integer.size()) - 1;
  } else if (!n.fraction.empty()) {
    const std::size_t zeros = n.fraction.find_first_not_of('0');
    position = -1 - static_cast<long>(zeros == std::string_view::npos ? n.fraction.size() : zeros);
  }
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
