// What a malformed text is told apart by: the cause, and the offset of the
// byte where reading stopped, counted in the caller's text whatever the
// pieces it came in.
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/binding.hpp"
#include "json/grammar.hpp"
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

// The short integer read with its value stands for the number grammar and
// the integer parse: wherever it takes a number, they read the same
// length and value; it declines what they read otherwise.
TEST(ShortInteger, AgreesWithTheGrammarWhereverItTakesANumber) {
  using detail::NumberToken;
  using detail::ShortInteger;
  std::vector<std::string> numbers = {"0", "-1", "-0", "01", "1.5", "1e3", "1E+3", "7-", "3+"};
  std::string digits;
  for (int n = 1; n <= 20; ++n) {
    digits += static_cast<char>('0' + (n * 7) % 10);
    if (digits[0] == '0') digits[0] = '9';
    numbers.push_back(digits);
    numbers.push_back(std::string(static_cast<std::size_t>(n), '9'));
  }
  std::size_t taken = 0;
  for (const std::string& number : numbers) {
    for (const std::string_view after : {"", ",", "}", " ", "]", ".", "e", "x", "0"}) {
      const std::string text = number + std::string(after);
      const ShortInteger shortcut = detail::scanShortInteger(text);
      if (shortcut.length == 0) continue;
      ++taken;
      const NumberToken plain = detail::scanNumber(text, after.empty());
      ASSERT_EQ(plain.outcome, NumberToken::Outcome::Number) << text;
      EXPECT_EQ(shortcut.length, plain.length) << text;
      std::int64_t value = 0;
      ASSERT_TRUE(detail::parseInt64(text.substr(0, plain.length), value)) << text;
      EXPECT_EQ(shortcut.value, value) << text;
    }
  }
  // Each of the two numbers of 1 to 17 digits, before each of the five
  // bytes that end a number; never one of 18 digits or more, or one the
  // text ends in or that goes on.
  EXPECT_EQ(taken, 2u * 17 * 5);
}

}  // namespace
}  // namespace tovran::json::testing
