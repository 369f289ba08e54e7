#include "common/escapes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovran::escapes {
namespace {

// A value inside a failure text stays one line and its closing quotation
// mark stays the last: line breaks, controls and stray bytes become
// escapes, quotation marks and backslashes get a backslash, UTF-8 text
// (C1 controls among it: the printer masks those on a terminal) stays.
TEST(Escapes, ValuesQuotedInMessagesStayOneCleanLine) {
  struct Case {
    std::string value;
    std::string quoted;
  };
  const Case cases[] = {
      {"http://h/api", "http://h/api"},
      {"a\r\nX-Evil: 1", "a\\r\\nX-Evil: 1"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0esc\x1b del\x7f", 13), "nul\\x00esc\\x1b del\\x7f"},
      {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"lone \xff and \xc3 cut", "lone \\xff and \\xc3 cut"},
      {"\xc2\x9b", "\xc2\x9b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quotedInMessage(c.value), c.quoted) << c.quoted;
  }
}

// The URL checker names one byte: printable ASCII in quotation marks,
// anything else (space included) as 0xNN in upper-case hex.
TEST(Escapes, OneByteIsNamedByItselfOrItsCode) {
  struct Case {
    char byte;
    std::string named;
  };
  const Case cases[] = {
      {'<', "\"<\""}, {'~', "\"~\""},   {'!', "\"!\""},   {' ', "0x20"},
      {'\t', "0x09"}, {'\x7f', "0x7F"}, {'\xc3', "0xC3"}, {'\0', "0x00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describeByte(c.byte), c.named) << c.named;
  }
}

}  // namespace
}  // namespace tovran::escapes
