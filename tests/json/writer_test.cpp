/*
 * Checks JSON writing from two sides: tables pin the exact bytes of quoted strings and objects,
 * and a round trip decodes written text again. The round trip takes its inputs from a generated
 * list that includes invalid UTF-8. Such bytes do not survive writing, so decoded values are
 * compared with the repaired input, not with the input itself. Small records with their field
 * lists tell the decoder which keys to fill, and those keys must agree with the ones the test
 * writes.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/text.hpp"
#include "json/binding.hpp"

namespace tovran::json::testing {
namespace {

using namespace std::string_literals;

TEST(Quote, Escapes) {
  struct QuoteCase {
    std::string in;
    std::string out;
  };
  const std::vector<QuoteCase> cases = {
      {"", R"("")"},
      {"plain text 123", R"("plain text 123")"},
      {"\"\\/", R"("\"\\/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\0\x01\x0b\x1f"s, R"("\u0000\u0001\u000b\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},  // the neighbours stay
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(quote(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(WriteObject, SortsKeysByteWiseWithoutWhiteSpace) {
  EXPECT_EQ(writeObject({}), "{}");
  EXPECT_EQ(writeObject({{"serverId", "n1"}, {"protocol", "wireguard"}}),
            R"({"protocol":"wireguard","serverId":"n1"})");
  // Keys compare as unsigned bytes: the empty key, B (0x42), a (0x61), b, then é (0xC3). Comparing
  // signed chars would put é before B.
  EXPECT_EQ(writeObject({{"b", "2"}, {"\xC3\xA9", "e"}, {"a", "1"}, {"B", "x"}, {"", "empty"}}),
            "{\"\":\"empty\",\"B\":\"x\",\"a\":\"1\",\"b\":\"2\",\"\xC3\xA9\":\"e\"}");
  EXPECT_EQ(writeObject({{"k<", "a\nb"}}), R"({"k\u003c":"a\nb"})");
}

// Records with the keys the round trip writes.
struct Pair {
  std::string first;
  std::string second;
};

constexpr auto jsonFields(const Pair*) {
  return std::make_tuple(field("first", &Pair::first), field("second", &Pair::second));
}

struct Quoted {
  std::string value;
};

// The key is "v", not the member's name, because the round trip builds its object by hand with
// that key.
constexpr auto jsonFields(const Quoted*) {
  return std::make_tuple(field("v", &Quoted::value));
}

// Texts that exercise every escape, every single byte and random bytes
// (from a fixed seed, so the run is the same every time).
std::vector<std::string> sampleTexts() {
  std::vector<std::string> texts = {"",
                                    "\"\\",
                                    "<>&",
                                    "\xE2\x80\xA8\xE2\x80\xA9",
                                    "\xF0\x9F\x98\x80",
                                    "\xed\xa0\x80\xed\xb0\x80",
                                    "\\ud800",
                                    "\\u0041"};
  // The x after each byte makes a lead byte meet something that cannot continue it. The counter is
  // an int because a char could not reach 256 to end the loop.
  for (int b = 0; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)) + "x");
  // The standard fixes this engine's output for a seed but not how distributions use it, so
  // another standard library may draw other texts.
  std::mt19937 random(20240521);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\"", "\\", "<",
                                "\n",       "\x01"};
  // Both bounds are inclusive, hence the minus one: eight pieces give indexes 0 to 7.
  std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(pieces)) - 1);
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    for (int n = length(random); n > 0; --n) {
      if (byte(random) < 128) {
        s += pieces[static_cast<std::size_t>(piece(random))];
      } else {
        // A lone byte may land next to a piece or another byte, giving stray, cut and accidentally
        // valid sequences.
        s += static_cast<char>(byte(random));
      }
    }
    texts.push_back(s);
  }
  return texts;
}

TEST(RoundTrip, WrittenTextDecodesToTheSameTexts) {
  const std::vector<std::string> texts = sampleTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& s = texts[i];
    // Pairs each text with another one: i = 0 takes index 3, i = 1 takes 10. With 2264 texts the
    // step of 7 reaches every text once and never pairs one with itself.
    const std::string& t = texts[(i * 7 + 3) % texts.size()];
    SCOPED_TRACE(::testing::PrintToString(s));

    const std::string quoted = quote(s);
    EXPECT_TRUE(text::isValidUtf8(quoted));
    EXPECT_EQ(quoted.find_first_of("<>&\n\r"), std::string::npos);

    Quoted q;
    DecodeResult result = decode("{\"v\":" + quoted + "}", q);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(q.value, text::repairUtf8(s));

    Pair p;
    // The keys go in out of order, and decoding matches them by name, so a value written under the
    // wrong key would show up here.
    result = decode(writeObject({{"second", t}, {"first", s}}), p);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(p.first, text::repairUtf8(s));
    EXPECT_EQ(p.second, text::repairUtf8(t));
  }
}

}  // namespace
}  // namespace tovran::json::testing
