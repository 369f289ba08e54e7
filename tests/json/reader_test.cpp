// What a malformed text is told apart by: the cause, and the offset of the
// byte where reading stopped, counted in the caller's text whatever the
// pieces it came in.
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/binding.hpp"
#include "pieces.hpp"
#include "records.hpp"

namespace tovran::json::testing {
namespace {

using namespace std::string_literals;

TEST(ReaderErrors, NameTheCauseAndTheByte) {
  struct ErrorCase {
    std::string body;
    std::string error;
  };
  const std::vector<ErrorCase> cases = {
      {"", "the text holds no value (at byte 0)"},
      {" \n ", "the text holds no value (at byte 3)"},
      {"{}x", "text after the value (at byte 2)"},
      {"{} {}", "text after the value (at byte 3)"},
      {"[1,]", "expected a value (at byte 3)"},
      {"{,}", "expected a key or '}' (at byte 1)"},
      {R"({"id":"a",})", "expected a key in quotes (at byte 10)"},
      {R"({"id" "a"})", "expected ':' after a key (at byte 6)"},
      {"[1 2]", "expected ',' or ']' (at byte 3)"},
      {R"({"id":"a"])", "expected ',' or '}' (at byte 9)"},
      {"{\"id\":\"a\tb\"}", "control character in a string (at byte 8)"},
      {R"({"id":"\x"})", "invalid escape in a string (at byte 8)"},
      {R"({"id":"\u12G4"})", "invalid \\u escape in a string (at byte 11)"},
      {"[1.]", "invalid number: no digit after the point (at byte 3)"},
      {"[1e+]", "invalid number: no digit in the exponent (at byte 4)"},
      {"[-x]", "invalid number (at byte 2)"},
      {"01", "text after the value (at byte 1)"},
      {R"({"a":tru})", "invalid literal (at byte 8)"},
      {"[\"\xC3\xA9\",x]", "expected a value (at byte 6)"},
      {"{}\0"s, "NUL byte (at byte 2)"},
      {"[\"a\0\"]"s, "NUL byte (at byte 3)"},
      {"\xEF\xBB\xBF{}", "byte order mark at the start of the text (at byte 0)"},
      {"\xEF\xBB{}", "expected a value, found byte 0xEF (at byte 0)"},
      {R"({"id":"a)", "the text ends inside a string (at byte 8)"},
      {"[-", "the text ends inside a number (at byte 2)"},
      {"[1", "the text ends before the value is complete (at byte 2)"},
      {"nul", "the text ends before the value is complete (at byte 3)"},
      {std::string(10001, '['), "nesting deeper than 10000 (at byte 10000)"},
      // Number bytes past a number's end, which a cut may leave in the
      // gathered text: the error is at the first of them.
      {"[1.5.3]", "expected ',' or ']' (at byte 4)"},
      {"[1e5e]", "expected ',' or ']' (at byte 4)"},
      {"[-01]", "expected ',' or ']' (at byte 3)"},
      {"{\"a\":12-3}", "expected ',' or '}' (at byte 7)"},
      {"[--1]", "invalid number (at byte 2)"},
      {"[1.e3]", "invalid number: no digit after the point (at byte 3)"},
      {"[123456789012345678901234567890e]",
       "invalid number: no digit in the exponent (at byte 32)"},
      {"1e", "the text ends inside a number (at byte 2)"},
      {"[1.\0]"s, "NUL byte (at byte 3)"},
      // Short tokens, which a cut keeps whole until they can be read.
      {"[tx]", "invalid literal (at byte 2)"},
      {"[fals]", "invalid literal (at byte 5)"},
      {"[t", "the text ends before the value is complete (at byte 2)"},
      {R"(["\uD83C\uZZ"])", "invalid \\u escape in a string (at byte 10)"},
      {R"(["\uD83C\q"])", "invalid escape in a string (at byte 9)"},
      {R"(["\uD83C)", "the text ends inside a string (at byte 8)"},
      {"[\"\xF0\x9F", "the text ends inside a string (at byte 4)"},
      {"\xEF\xBB", "expected a value, found byte 0xEF (at byte 0)"},
      {"\xEF\xBB\xBE", "expected a value, found byte 0xEF (at byte 0)"},
      {" \xEF\xBB\xBF{}", "expected a value (at byte 1)"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.body.substr(0, 40)));
    Server record;
    const DecodeResult result = decode(c.body, record);
    EXPECT_FALSE(result.wellFormed);
    EXPECT_EQ(result.error, "malformed JSON: " + c.error);
    expectSameInPieces(c.body, Server{});
  }
}

}  // namespace
}  // namespace tovran::json::testing
