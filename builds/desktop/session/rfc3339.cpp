/*
 * Converts between RFC 3339 text and Timestamp, and reads the system clock into the same form.
 * Parsing takes 19 fixed bytes, then an optional fraction, and the rest must be exactly the zone,
 * so trailing bytes make it fail. The fields stay in local time beside their offset; nothing is
 * converted to UTC. Formatting checks just the year and the offset, so the other fields must
 * already be in range.
 */
#include "session/rfc3339.hpp"

#include <ctime>

namespace tovran {

namespace {

bool isLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table.
int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// The decimal number in s[pos, pos+len), or nothing if any byte is not a
// digit or the value lies outside [min, max].
std::optional<int> number(std::string_view s, std::size_t pos, std::size_t len, int min, int max) {
  int v = 0;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (v < min || v > max) return std::nullopt;
  return v;
}

// Pads with zeros on the left and never cuts: 7 at width 4 gives "0007". `value` must not be
// negative.
void appendDigits(std::string& out, long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

std::optional<Timestamp> parseRfc3339(std::string_view s) {
  constexpr std::size_t kBase = 19;  // "2006-01-02T15:04:05"
  // Makes the fixed positions below, up to index 18, valid to read.
  if (s.size() < kBase) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  Timestamp t;
  const auto year = number(s, 0, 4, 0, 9999);
  const auto month = number(s, 5, 2, 1, 12);
  // Checked before the day, whose limit depends on both: 2024-02-29 passes, 2023-02-29 fails
  // because daysIn gives 28.
  if (!year || !month) return std::nullopt;
  const auto day = number(s, 8, 2, 1, daysIn(*month, *year));
  const auto hour = number(s, 11, 2, 0, 23);
  const auto minute = number(s, 14, 2, 0, 59);
  const auto second = number(s, 17, 2, 0, 59);
  if (!day || !hour || !minute || !second) return std::nullopt;
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;

  std::size_t pos = kBase;
  // A point without a digit after it is not consumed, so it fails as a zone below.
  if (pos + 1 < s.size() && s[pos] == '.' && s[pos + 1] >= '0' && s[pos + 1] <= '9') {
    ++pos;
    std::int32_t nanos = 0;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are read but dropped, which truncates the fraction and keeps `nanos`
      // within 32 bits.
      if (digits < 9) {
        nanos = nanos * 10 + (s[pos] - '0');
        ++digits;
      }
      ++pos;
    }
    // Scales to nanoseconds: ".25" is 25 after two digits and becomes 250000000.
    for (; digits < 9; ++digits) nanos *= 10;
    t.nanosecond = nanos;
  }

  const std::string_view zone = s.substr(pos);
  if (zone == "Z") return t;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
    return std::nullopt;
  }
  const auto oh = number(zone, 1, 2, 0, 23);
  const auto om = number(zone, 4, 2, 0, 59);
  if (!oh || !om) return std::nullopt;
  // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
  t.offsetSeconds = (zone[0] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
  return t;
}

std::optional<std::string> formatRfc3339(const Timestamp& t) {
  if (t.year < 0 || t.year > 9999) return std::nullopt;
  if (t.offsetSeconds <= -24 * 3600 || t.offsetSeconds >= 24 * 3600) return std::nullopt;
  std::string out;
  appendDigits(out, t.year, 4);
  out += '-';
  appendDigits(out, t.month, 2);
  out += '-';
  appendDigits(out, t.day, 2);
  out += 'T';
  appendDigits(out, t.hour, 2);
  out += ':';
  appendDigits(out, t.minute, 2);
  out += ':';
  appendDigits(out, t.second, 2);
  if (t.nanosecond != 0) {
    std::string fraction;
    // Nine digits first, to keep leading zeros: 5000000 becomes "005000000", then "005" once the
    // trailing zeros go.
    appendDigits(fraction, t.nanosecond, 9);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.' + fraction;
  }
  const int offsetMinutes = t.offsetSeconds / 60;
  if (offsetMinutes == 0) {
    out += 'Z';
  } else {
    // The sign is split off so that division and remainder work on a positive number: -330 minutes
    // gives "-05:30".
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    out += offsetMinutes < 0 ? '-' : '+';
    appendDigits(out, magnitude / 60, 2);
    out += ':';
    appendDigits(out, magnitude % 60, 2);
  }
  return out;
}

Timestamp localNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  Timestamp t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second is stored as 59, because parseRfc3339 refuses 60.
  t.second = local.tm_sec == 60 ? 59 : local.tm_sec;
  t.nanosecond = static_cast<std::int32_t>(now.tv_nsec);
  t.offsetSeconds = static_cast<int>(local.tm_gmtoff);
  return t;
}

bool decodeJsonString(std::string_view text, Timestamp& out) {
  const auto parsed = parseRfc3339(text);
  // `out` is left untouched on failure.
  if (!parsed) return false;
  out = *parsed;
  return true;
}

}  // namespace tovran
