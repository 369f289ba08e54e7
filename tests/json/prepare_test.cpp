// The repair pass before the parser: what it refuses, what it rewrites
// (only inside tokens that are already valid) and what it leaves for the
// parser to judge.
#include "json/prepare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovran::json::testing {
namespace {

using namespace std::string_literals;

// Stands for one rejected byte, so a broken sequence of three bytes becomes three of these.
const std::string kFffd = "\xEF\xBF\xBD";

struct PrepareCase {
  std::string name;
  std::string body;
  std::string repaired;  // the text to parse: the body itself when nothing is rewritten
};

// Whether a rewrite is expected comes from comparing the two strings, so a case whose `repaired`
// equals its body also demands that no text is handed back. A refused body ends the loop: later
// cases of the list do not run.
void expectPrepared(const std::vector<PrepareCase>& cases) {
  for (const PrepareCase& c : cases) {
    SCOPED_TRACE(c.name + ": " + ::testing::PrintToString(c.body.substr(0, 200)));
    const detail::PreparedText p = detail::prepareText(c.body);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.error.empty());
    EXPECT_EQ(p.rewritten, c.repaired != c.body);
    if (p.rewritten) {
      EXPECT_EQ(p.text, c.repaired);
    } else {
      // Nothing to repair: no copy is made.
      EXPECT_TRUE(p.text.empty());
      // A string filled and then cleared may keep its larger buffer, so being empty would not
      // prove that no copy was made. A fresh string gives the capacity to compare with, as it
      // differs between standard libraries.
      EXPECT_EQ(p.text.capacity(), std::string().capacity());
    }
  }
}

// The numbers here sit just inside the limits: exponent 308 and 300 integer digits (a 1 and 299
// zeros) stay, while 301 digits are rewritten in a later test. A tiny value such as 1.5e-99999
// stays too.
TEST(PrepareText, BodiesWithNothingToRepairAreNotCopied) {
  const std::string digits300 = "1" + std::string(299, '0');
  expectPrepared({
      {"plain text and numbers", R"({"id":"a","n":-1.5e10,"m":[0,-0,1E+2]})",
       R"({"id":"a","n":-1.5e10,"m":[0,-0,1E+2]})"},
      {"well-formed UTF-8", "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x87\xAE\xF0\x9F\x87\xB3\"]",
       "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x87\xAE\xF0\x9F\x87\xB3\"]"},
      {"surrogate pairs", R"(["\ud83c\uddee","\uD83C\uDDF3","\u00e9\u0000"])",
       R"(["\ud83c\uddee","\uD83C\uDDF3","\u00e9\u0000"])"},
      {"an escaped backslash before u is no escape", R"(["\\ud800"])", R"(["\\ud800"])"},
      {"numbers the parser takes", "[1e308,-1e308,1e-400,1.5e-99999," + digits300 + "]",
       "[1e308,-1e308,1e-400,1.5e-99999," + digits300 + "]"},
      {"a big number inside a string", R"(["1e400"])", R"(["1e400"])"},
      // Malformed tokens are the parser's to report, as they are.
      {"bytes outside strings", "[1]\xff", "[1]\xff"},
      {"a malformed escape", R"(["\x","\u12"])", R"(["\x","\u12"])"},
      {"malformed numbers with big exponents", "[01e400,1.e400,1e400.5,--1e400]",
       "[01e400,1.e400,1e400.5,--1e400]"},
      {"an empty body", "", ""},
  });
}

// The scan must see that an escaped quote does not end the string, or the 0xFF after it would
// count as outside and stay. The first literal is split because `\xffb` would read as one hex
// escape.
TEST(PrepareText, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  expectPrepared({
      {"a stray byte",
       "[\"a\xff"
       "b\"]",
       "[\"a" + kFffd + "b\"]"},
      {"a continuation byte alone", "[\"\x80\"]", "[\"" + kFffd + "\"]"},
      {"a sequence cut short", "[\"\xE2\x82\"]", "[\"" + kFffd + kFffd + "\"]"},
      {"an overlong form", "[\"\xC0\xAF\"]", "[\"" + kFffd + kFffd + "\"]"},
      {"an encoded surrogate", "[\"\xED\xA0\x80\"]", "[\"" + kFffd + kFffd + kFffd + "\"]"},
      {"above U+10FFFF", "[\"\xF4\x90\x80\x80\"]", "[\"" + kFffd + kFffd + kFffd + kFffd + "\"]"},
      {"after an escaped quote the string goes on", "[\"\\\"\xff\"]", "[\"\\\"" + kFffd + "\"]"},
      {"in a key", "{\"k\xff\":1}", "{\"k" + kFffd + "\":1}"},
      {"in a string that does not end", "[\"\xff", "[\"" + kFffd},
  });
}

TEST(PrepareText, UnpairedSurrogateEscapesBecomeTheReplacementEscape) {
  expectPrepared({
      {"a high one alone", R"(["\ud800"])", R"(["\ufffd"])"},
      {"a low one alone", R"(["\uDC00"])", R"(["\ufffd"])"},
      {"the wrong way round", R"(["\udc00\ud800"])", R"(["\ufffd\ufffd"])"},
      {"a high one before a pair", R"(["\ud800\ud83c\uddee"])", R"(["\ufffd\ud83c\uddee"])"},
      {"a high one before another escape", R"(["\ud800\u0041\n"])", R"(["\ufffd\u0041\n"])"},
      {"a high one before a malformed escape", R"(["\udbff\uZZZZ"])", R"(["\ufffd\uZZZZ"])"},
      {"a high one at the end of the text", R"(["\ud800)", R"(["\ufffd)"},
      {"after an escaped backslash", R"(["\\\ud800"])", R"(["\\\ufffd"])"},
  });
}

// 9e308 is above the largest double (about 1.8e308), so it still means "too large", but its
// exponent is within 308. A value that fits is written anew: 0.00001e309 is 1e304, hence 1e+304.
TEST(PrepareText, NumbersTheParserRefusesBecomeShortOnesOfTheSameMeaning) {
  const std::string zeros300(300, '0');
  expectPrepared({
      {"an exponent above 308", "[1e400]", "[9e308]"},
      {"negative", "[-1E+309]", "[-9e308]"},
      {"the same double when it fits", "[0.00001e309]", "[1e+304]"},
      {"more than 300 integer digits", "[1" + zeros300 + "]", "[1e+300]"},
      {"many digits and a negative exponent", "[-1" + zeros300 + ".5e-300]", "[-1e+00]"},
      {"between other tokens", R"({"a":1e999,"b":[2,1e999],"c":"1e999"})",
       R"({"a":9e308,"b":[2,9e308],"c":"1e999"})"},
  });
}

TEST(PrepareText, SeveralRepairsInOneBody) {
  expectPrepared({
      {"each in its place", "{\"a\":\"\xff\",\"b\":1e999,\"c\":\"x\\udc00y\",\"d\":\"\xC3\xA9\"}",
       "{\"a\":\"" + kFffd + "\",\"b\":9e308,\"c\":\"x\\ufffdy\",\"d\":\"\xC3\xA9\"}"},
  });
}

TEST(PrepareText, RefusesWhatTheParserWouldMisread) {
  struct RefusedCase {
    std::string name;
    std::string body;
    std::string error;
  };
  // The `s` suffix keeps the bytes from an embedded NUL on, where a plain literal would end.
  // Offsets count in the body as given: in the last case 0xFF would grow to three bytes, yet the
  // NUL is reported at 5, not 7.
  const std::vector<RefusedCase> cases = {
      {"a byte order mark", "\xEF\xBB\xBF{}", "byte order mark at the start of the text"},
      {"a NUL after the value", "{}\0"s, "NUL byte at offset 2"},
      {"a NUL in a string", "[\"a\0\"]"s, "NUL byte at offset 3"},
      {"a NUL after a backslash", "[\"\\\0\"]"s, "NUL byte at offset 3"},
      {"a NUL after something to repair", "[\"\xff\",\0]"s, "NUL byte at offset 5"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const detail::PreparedText p = detail::prepareText(c.body);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.error);
  }
}

}  // namespace
}  // namespace tovran::json::testing
