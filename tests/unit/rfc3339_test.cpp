/*
 * Checks that RFC 3339 date-times parse into a timestamp and format back in a normal form, that
 * text outside the accepted form yields no value, and that a timestamp with an unwritable year or
 * offset yields no text.
 */
#include "session/rfc3339.hpp"

#include <gtest/gtest.h>

namespace tovran {
namespace {

// Formatting normalizes: .250000000 becomes .25, a fraction of zeros goes together with its point,
// digits past the ninth are dropped, and +00:00 is written as Z. Other offsets are kept, not
// converted to UTC.
TEST(Rfc3339, AcceptsDateTimesAndRoundTrips) {
  struct Case {
    std::string in;
    std::string formatted;
  };
  const Case cases[] = {
      {"2025-03-01T08:35:09Z", "2025-03-01T08:35:09Z"},
      {"2025-03-01T14:05:09.25+05:30", "2025-03-01T14:05:09.25+05:30"},
      {"2025-03-01T14:05:09.250000000-08:00", "2025-03-01T14:05:09.25-08:00"},
      {"2024-02-29T23:59:59.123456789123Z", "2024-02-29T23:59:59.123456789Z"},
      {"2025-03-01T00:00:00.000+00:00", "2025-03-01T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    const auto t = parseRfc3339(c.in);
    ASSERT_TRUE(t.has_value()) << c.in;
    EXPECT_EQ(formatRfc3339(*t), c.formatted) << c.in;
  }
}

TEST(Rfc3339, RejectsWhatIsNotAnRfc3339DateTime) {
  const char* bad[] = {
      "",
      "2025-03-01",
      "2025-03-01 08:35:09Z",
      "2025-03-01t08:35:09Z",
      "2025-03-01T08:35:09z",
      "2025-03-01T08:35:09",
      "2025-02-29T08:35:09Z",  // not a leap year
      "2025-13-01T08:35:09Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T08:60:00Z",
      "2025-03-01T08:35:60Z",
      "2025-03-01T8:35:09Z",
      "2025-03-01T08:35:09,5Z",
      "2025-03-01T08:35:09.Z",
      "2025-03-01T08:35:09+24:00",
      "2025-03-01T08:35:09+05:60",
      "2025-03-01T08:35:09+0530",
      "2025-03-01T08:35:09Z ",
      "+2025-03-01T08:35:09Z",
      "yesterday",
  };
  for (const char* s : bad) EXPECT_FALSE(parseRfc3339(s).has_value()) << s;
}

TEST(Rfc3339, FormatRefusesWhatCannotBeWritten) {
  Timestamp t;
  t.year = 10000;
  EXPECT_FALSE(formatRfc3339(t).has_value());
  t.year = 2025;
  t.offsetSeconds = 24 * 3600;
  EXPECT_FALSE(formatRfc3339(t).has_value());
  // The largest offset that can be written is one minute short of a day, here -86340 seconds. The
  // month, day and time were never set, so the text also shows their defaults.
  t.offsetSeconds = -(23 * 3600 + 59 * 60);
  EXPECT_EQ(formatRfc3339(t), "2025-01-01T00:00:00-23:59");
}

}  // namespace
}  // namespace tovran
