// The quick reader: it takes the usual bodies and binds them exactly as the
// full decode does; anything else it declines, for the exact path to read.
#include "json/fast_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/binder.hpp"
#include "json/binding.hpp"
#include "records.hpp"

namespace tovran::json::testing {
namespace {

using namespace std::string_literals;
using detail::FastRead;

template <class R>
FastRead readQuickly(const std::string& body, R& record) {
  // The target pairs the address of the record with the operations for its type, so values are
  // bound straight into the caller's object and not into a copy that is handed back.
  detail::Binder binder(detail::Target{&record, &detail::typeOps<R>});
  return detail::readFast(body, binder);
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(QuickReader, TakesTheUsualBodiesAndBindsThemAsDecodeDoes) {
  // A minus, 34 digits and the five characters of ".5e10" make 40 characters, which the quick
  // reader still takes. The next test adds one digit and expects the 41 characters to be declined.
  const std::string number40 = "-" + std::string(34, '1') + ".5e10";
  const std::vector<std::string> bodies = {
      R"({"count":2,"servers":[{"id":"a","base_ping_ms":12,"load":0.5,"online":true,)"
      R"("place":{"country":"SE","latitude":-59.3},"since":"2019","tags":["x","y"]},)"
      R"({"id":"b","online":false,"tags":null}],"home":{"country":"NO"}})",
      " \r\n\t{ \"count\" : 1 , \"servers\" : [ { } ] } \n",
      "{\"servers\":[{\"id\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x87\xAE\xF0\x9F\x87\xB3\"}]}",
      R"({"servers":[{"id":"\"\\\/\b\f\n\r\t","name":"\u00e9\u00E9 a\u0000b"}]})",
      R"({"servers":[{"id":"\ud83c\uddee\uD83C\uDDF3","NAME":"\\ud800"}]})",
      R"({"servers":[{"load":1e99,"base_ping_ms":-0},{"load":-0.5E+2},{"load":)" + number40 + "}]}",
      R"({"x":[true,false,null,{},[],"s",1.5,{"y":{}}],"servers":[]})",
      R"({"servers":[],"deep":)" + nested(9999) + "}",
      R"({"count":"two","servers":{"id":"a"}})",  // the wrong types, bound as decode binds them
      "null",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(::testing::PrintToString(body.substr(0, 200)));
    Catalog quick{};
    // Complete speaks of the syntax alone. The body with "count":"two" ends Complete too, and only
    // the comparison of the two records below shows that its wrong types were bound as decode
    // binds them.
    EXPECT_EQ(readQuickly(body, quick), FastRead::Complete);
    Catalog full{};
    EXPECT_TRUE(decode(body, full).wellFormed);
    EXPECT_EQ(quick, full);
  }
}

// Declined is no verdict on the body: 1e100 is valid JSON and 01 is not, yet both belong here. The
// s suffix on the bodies with a NUL keeps that byte. Without it the string would end at the NUL,
// and "{}" alone is a body the reader completes.
TEST(QuickReader, DeclinesWhatOnlyTheExactPathReadsRight) {
  const std::string number41 = "-" + std::string(35, '1') + ".5e10";
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"a byte that is not UTF-8", "{\"id\":\"\xff\"}"},
      {"a sequence cut short", "{\"id\":\"\xE2\x82\"}"},
      {"an overlong form", "{\"id\":\"\xC0\xAF\"}"},
      {"an encoded surrogate", "{\"id\":\"\xED\xA0\x80\"}"},
      {"a lone high surrogate", R"({"id":"\ud800"})"},
      {"a lone low surrogate", R"({"id":"\udc00"})"},
      {"surrogates the wrong way round", R"({"id":"\udc00\ud800"})"},
      {"a high surrogate before another escape", R"({"id":"\ud800\u0041"})"},
      {"a high surrogate at the end", R"({"id":"\ud800)"},
      {"an exponent of three digits", R"({"load":1e100})"},
      {"a number of 41 characters", R"({"load":)" + number41 + "}"},
      {"a byte order mark", "\xEF\xBB\xBF{}"},
      {"a NUL after the value", "{}\0"s},
      {"a NUL in a string", "{\"id\":\"a\0\"}"s},
      {"a control character in a string", "{\"id\":\"a\tb\"}"},
      {"an unknown escape", R"({"id":"\x"})"},
      {"a short \\u escape", R"({"id":"\u12"})"},
      {"a leading zero", R"({"count":01})"},
      {"a point without digits", R"({"load":1.})"},
      {"an exponent without digits", R"({"load":1e+})"},
      {"a bare minus", R"({"load":-})"},
      {"a plus sign", R"({"load":+1})"},
      {"a cut literal", R"({"online":tru})"},
      {"a trailing comma", R"({"servers":[{"id":"a"},]})"},
      {"a missing colon", R"({"id" "a"})"},
      {"a key that is not a string", R"({id:"a"})"},
      {"a wrong close", R"({"servers":[{"id":"a"}}})"},
      {"a second value", "{} {}"},
      {"text after the value", "{}x"},
      {"a body cut short", R"({"servers":[)"},
      {"an unterminated string", R"({"id":"a)"},
      {"an empty body", ""},
      {"white space only", "  \n"},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name + ": " + ::testing::PrintToString(body));
    Catalog quick{};
    // Only the answer is checked. What the record holds after a declined reading is left open, so
    // nothing here may be taken as a promise about it.
    EXPECT_EQ(readQuickly(body, quick), FastRead::Declined);
  }
}

// The enclosing object is a level of its own: 1 + 10000 arrays make 10001 levels, one too many.
// The 9999 arrays in the first test make exactly 10000 and are read to the end. Stopped is kept
// apart from Declined, so the two answers must not be merged.
TEST(QuickReader, StopsWhereTheBinderStops) {
  Catalog quick{};
  EXPECT_EQ(readQuickly(R"({"servers":[],"deep":)" + nested(10000) + "}", quick),
            FastRead::Stopped);
}

}  // namespace
}  // namespace tovran::json::testing
