// RFC 3339 date-times, as the session file keeps its timestamp.
//
// Properties, for the input read as text:
//  - what parseRfc3339 accepts lies in range (a real calendar date, a
//    time of day, nanoseconds below a second, a whole-minute offset
//    below 24 hours);
//  - formatRfc3339 writes every parsed timestamp, the written text
//    parses to the same timestamp, and writing that again gives the same
//    text.
// And for a timestamp built from the input's first bytes with every field
// in range: formatting it gives text that parses back to it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "property.hpp"
#include "session/rfc3339.hpp"

namespace tovran::fuzz {
namespace {

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

std::string describe(const Timestamp& t) {
  return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
         " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
         std::to_string(t.second) + " ns=" + std::to_string(t.nanosecond) +
         " offset=" + std::to_string(t.offsetSeconds) + "s";
}

bool inRange(const Timestamp& t) {
  return t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= monthLength(t.month, t.year) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.nanosecond >= 0 &&
         t.nanosecond <= 999999999 && t.offsetSeconds % 60 == 0 && t.offsetSeconds > -86400 &&
         t.offsetSeconds < 86400;
}

void checkParsed(std::string_view text) {
  const std::optional<Timestamp> t = parseRfc3339(text);
  if (!t) return;
  const auto context = [&] { return printable(text) + " parsed as " + describe(*t); };
  require(inRange(*t), "a parsed timestamp lies in range", context);
  const std::optional<std::string> written = formatRfc3339(*t);
  require(written.has_value(), "a parsed timestamp can be formatted", context);
  const std::optional<Timestamp> back = parseRfc3339(*written);
  require(back.has_value() && *back == *t, "format(parse(x)) parses to the same timestamp", [&] {
    return context() + "\nformatted " + printable(*written) +
           (back ? " parsed as " + describe(*back) : std::string(" does not parse"));
  });
  require(formatRfc3339(*back) == written, "formatting is stable",
          [&] { return context() + "\nformatted " + printable(*written); });
}

// A timestamp with every field in range, from the first 13 bytes.
Timestamp timestampFrom(const std::uint8_t* b) {
  const auto u16 = [&](int i) { return static_cast<unsigned>(b[i] | (b[i + 1] << 8)); };
  const auto u32 = [&](int i) { return u16(i) | (u16(i + 2) << 16); };
  Timestamp t;
  t.year = static_cast<int>(u16(0) % 10000);
  t.month = static_cast<int>(b[2] % 12) + 1;
  t.day = static_cast<int>(b[3] % monthLength(t.month, t.year)) + 1;
  t.hour = b[4] % 24;
  t.minute = b[5] % 60;
  t.second = b[6] % 60;
  t.nanosecond = static_cast<std::int32_t>(u32(7) % 1000000000u);
  t.offsetSeconds =
      (static_cast<int>(u16(11) % 2879) - 1439) * 60;  // whole minutes, |offset| < 24 h
  return t;
}

void checkBuilt(const Timestamp& t) {
  const std::optional<std::string> written = formatRfc3339(t);
  require(written.has_value(), "a timestamp in range can be formatted",
          [&] { return describe(t); });
  const std::optional<Timestamp> back = parseRfc3339(*written);
  require(back.has_value() && *back == t, "a formatted timestamp parses back to itself", [&] {
    return describe(t) + "\nformatted " + printable(*written) +
           (back ? " parsed as " + describe(*back) : std::string(" does not parse"));
  });
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovran::fuzz::checkParsed(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= 13) tovran::fuzz::checkBuilt(tovran::fuzz::timestampFrom(data));
  return 0;
}
