#include "common/text.hpp"

#include <gtest/gtest.h>

namespace tovran::text {
namespace {

TEST(Text, PadRightCountsCodePointsAndNeverCuts) {
  struct Case {
    std::string in;
    std::size_t width;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 5, "abc  "},
      {"", 3, "   "},
      {"abcdef", 3, "abcdef"},                                    // never cut
      {"\u00e9t\u00e9", 4, "\u00e9t\u00e9 "},                     // two-byte letters count once
      {"\U0001F1EE\U0001F1F3 x", 6, "\U0001F1EE\U0001F1F3 x  "},  // a flag is two code points
      {"\U0001F310", 2, "\U0001F310 "},                           // the globe is one
      {"a\u2014b", 4, "a\u2014b "},                               // em dash is one
      {"\xff\xfe", 3, "\xff\xfe "},                               // each invalid byte counts once
  };
  for (const Case& c : cases) {
    EXPECT_EQ(padRight(c.in, c.width), c.out) << c.in;
  }
}

// Runs of ASCII are counted eight bytes at a time: the cases put
// multi-byte and invalid bytes before, inside and after such runs, at
// every place in an eight-byte word.
TEST(Text, CodePointCountAcrossAsciiRuns) {
  struct Case {
    std::string in;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abcdefgh", 8},
      {"abcdefghijklmnopq", 17},
      {"\u00e9abcdefgh", 9},
      {"abcdefg\u00e9", 8},
      {"abcdefgh\u00e9", 9},
      {"abcdefghi\u00e9jklmnopqrstu", 22},
      {"abc\xff"
       "defghijkl",
       13},                                                 // an invalid byte inside the first word
      {"abcdefghijklmn\xe2\x82", 16},                       // a cut sequence at the end: two bytes
      {"\U0001F1EE\U0001F1F3 in-mum-01.edge.example", 25},  // a flag and a long host
      {"abcdefg\xf0\x9f\x8c\x90hijklmnop", 17},             // a four-byte sequence across words
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codePointCount(c.in), c.count) << ::testing::PrintToString(c.in);
  }
}

TEST(Text, SimpleCaseMapping) {
  struct Case {
    std::string in, upper, lower;
  };
  const Case cases[] = {
      {"wireguard", "WIREGUARD", "wireguard"},
      {"Tor_Stealth-01", "TOR_STEALTH-01", "tor_stealth-01"},
      {"\u00df", "\u00df", "\u00df"},  // sharp s has no simple upper case
      {"stra\u00dfe", "STRA\u00dfE", "stra\u00dfe"},
      {"\u0130", "\u0130", "i"},                            // dotted capital I lowers to i
      {"\u01c5", "\u01c4", "\u01c6"},                       // title-case digraph
      {"\u03c3\u03c2", "\u03a3\u03a3", "\u03c3\u03c2"},     // final sigma
      {"\U0001F680 ok", "\U0001F680 OK", "\U0001F680 ok"},  // no case: unchanged
      {"IN-MUM-01", "IN-MUM-01", "in-mum-01"},
      {"a\xffz", "A\xef\xbf\xbdZ", "a\xef\xbf\xbdz"},  // invalid byte becomes U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUpper(c.in), c.upper) << c.in;
    EXPECT_EQ(toLower(c.in), c.lower) << c.in;
  }
}

TEST(Text, TrimSpaceUsesUnicodeWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  user@example.com \r\n", "user@example.com"},
      {"\t\v\f x \u00a0", "x"},
      {"\u3000\u2003pass word\u2029\u0085", "pass word"},
      {"   ", ""},
      {"", ""},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not white space
      {" \xff ", "\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
}

TEST(Text, Utf8RepairAndValidity) {
  EXPECT_TRUE(isValidUtf8("plain \u00e9 \U0001F6E1"));
  EXPECT_FALSE(isValidUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xe2\x82"));          // truncated
  EXPECT_EQ(repairUtf8("a\xe2\x82z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
  EXPECT_EQ(repairUtf8("ok"), "ok");
}

TEST(Text, EqualFold) {
  EXPECT_TRUE(equalFold("clientVirtualIp", "CLIENTVIRTUALIP"));
  EXPECT_TRUE(equalFold("k", "\u212a"));  // Kelvin sign
  EXPECT_TRUE(equalFold("s", "\u017f"));  // long s
  EXPECT_TRUE(equalFold("stra\u00dfe", "STRA\u1e9eE"));
  EXPECT_FALSE(equalFold("id", "\u0131d"));  // dotless i folds only to itself
  EXPECT_FALSE(equalFold("ID", "\u0130D"));
  EXPECT_FALSE(equalFold("id", "ids"));
  // ASCII compared a byte at a time, then a code point beyond ASCII in the
  // same text: the two roads meet in one comparison.
  EXPECT_TRUE(equalFold("base_PING_k", "BASE_ping_\u212a"));
  EXPECT_TRUE(equalFold("Pa\u017fs", "PASS"));
  EXPECT_FALSE(equalFold("base_ping_ms", "base_ping_m\u0131"));
  EXPECT_FALSE(equalFold("[id]", "{ID}"));  // brackets are not cases of each other
  EXPECT_FALSE(equalFold("@", "`"));        // nor are bytes 0x20 apart that are not letters
  EXPECT_FALSE(equalFold("plan", "pla"));
  EXPECT_FALSE(equalFold("plan", "plane"));
}

}  // namespace
}  // namespace tovran::text
