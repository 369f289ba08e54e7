// Points in time as RFC 3339 date-time text, the form the session file
// keeps its timestamp in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovran {

// A calendar date and time of day with its offset from UTC. The default
// value is the zero time, 0001-01-01T00:00:00Z.
struct Timestamp {
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int32_t nanosecond = 0;
  int offsetSeconds = 0;  // east of UTC

  bool operator==(const Timestamp&) const = default;
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" strictly:
// two-digit fields, real calendar dates, offsets below 24 hours.
std::optional<Timestamp> parseRfc3339(std::string_view text);

// Formats a timestamp: fraction only when the nanoseconds are not zero,
// without trailing zeros; "Z" for a zero offset. Nothing when the year is
// outside 0..9999 or the offset is 24 hours or more.
std::optional<std::string> formatRfc3339(const Timestamp& t);

// The current local time with its UTC offset.
Timestamp localNow();

// JSON binding hook: a JSON string holding an RFC 3339 date-time.
bool decodeJsonString(std::string_view text, Timestamp& out);

}  // namespace tovran
