/*
 * Drives decode() with tables of JSON bodies and checks the record it fills and the DecodeResult
 * it returns. Well-formed bodies go through runWellFormed(), which starts from a record already
 * holding other data, so leftovers from before the call show up as failures. Malformed bodies have
 * a loop of their own, where that same earlier data must survive untouched. Most tables also hand
 * the body and starting record to expectSameInPieces(). The later tests cover key matching, string
 * repair, the nesting limit, error texts and one large body.
 */
#include "json/binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pieces.hpp"
#include "records.hpp"

namespace tovran::json::testing {

using namespace std::string_literals;

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look through an unnamed
// namespace. The overloads therefore stand before the one below; moved inside it, failures would
// no longer print through them.
void PrintTo(const Place& p, std::ostream* os) {
  *os << "{country=" << ::testing::PrintToString(p.country) << " latitude=" << p.latitude << "}";
}

// A field missing here would let a failed comparison print two records that look alike, so a new
// field of Server needs a place in this list. The strings go through PrintToString so that quotes
// and control bytes stay visible.
void PrintTo(const Server& s, std::ostream* os) {
  *os << "{id=" << ::testing::PrintToString(s.id) << " name=" << ::testing::PrintToString(s.name)
      << " ping=" << s.ping << " load=" << s.load << " online=" << s.online
      << " kind=" << ::testing::PrintToString(s.kind) << " place=";
  PrintTo(s.place, os);
  *os << " since=" << s.since.value << " tags=" << ::testing::PrintToString(s.tags) << "}";
}

void PrintTo(const Catalog& c, std::ostream* os) {
  *os << "{count=" << c.count << " servers=[";
  for (const Server& s : c.servers) PrintTo(s, os);
  *os << "] home=";
  PrintTo(c.home, os);
  *os << "}";
}

// Recurses through the children and stops at a node whose list is empty. Siblings follow each
// other without a separator: a root r with children a (holding b) and c prints as {r [{a [{b
// []}]}{c []}]}.
void PrintTo(const Node& n, std::ostream* os) {
  *os << "{" << n.id << " [";
  for (const Node& c : n.children) PrintTo(c, os);
  *os << "]}";
}

namespace {

// What a caller had in the record before decoding: a well-formed body
// must replace all of it, a malformed one none of it.
Server staleServer() {
  // The values are picked to differ from a default Server, so a field that decode() fails to reset
  // is noticed. Designated initializers must follow the declaration order of the fields, so
  // reordering Server means reordering this too.
  return Server{.id = "stale",
                .name = "stale",
                .ping = 99,
                .load = 9.5,
                .online = true,
                .kind = "stale",
                .place = {"XX", 1},
                .since = {1999},
                .tags = {"stale"}};
}

// Builds the deeply nested bodies. Reserving first matters for size: a million copies of a
// five-byte opening such as {"a": make 5,000,000 bytes, appended without reallocating. With n of
// zero the result is empty.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// U+FFFD, the replacement character, as its three UTF-8 bytes. Expected values use it wherever the
// decoder has to stand in for invalid input.
const std::string kFffd = "\xEF\xBF\xBD";

// One well-formed body with its outcome. When typesMatched is false the body is still valid JSON,
// but some value did not fit its field; expected is then the whole record with that value skipped,
// not just the fields the body names.
template <class R>
struct Case {
  std::string name;
  std::string body;
  bool typesMatched;
  R expected;
};

// Runs each case on its own copy of `before`, so no case sees what an earlier one decoded. Pass a
// `before` that differs from the defaults, otherwise a field that is never reset would go
// unnoticed.
template <class R>
void runWellFormed(const std::vector<Case<R>>& cases, const R& before) {
  for (const Case<R>& c : cases) {
    // Cut to 200 characters because some bodies carry 400 digits and would bury the failure
    // message; substr() accepts shorter bodies as they are.
    SCOPED_TRACE(c.name + ": " + c.body.substr(0, 200));
    R record = before;
    const DecodeResult result = decode(c.body, record);
    EXPECT_TRUE(result.wellFormed) << result.error;
    EXPECT_EQ(result.typesMatched, c.typesMatched) << result.error;
    // The error text must be present exactly when a type did not match, so a well-formed body can
    // still come back with an error.
    EXPECT_EQ(result.error.empty(), c.typesMatched) << result.error;
    EXPECT_EQ(record, c.expected);
    expectSameInPieces(c.body, before);
  }
}

// Pins down how null and repeated keys act. A null leaves a scalar or record field with what this
// body gave it so far, but empties a list. A repeated scalar or list takes the later value, while
// a repeated record merges: country from the first place and latitude from the second both stay.
TEST(DecodeServer, ValuesOfTheRightTypeFillAFreshRecord) {
  // The long numbers check that digits and exponent are weighed together, not the exponent alone.
  // A 1 with 400 zeros is 10^400, and e-398 brings it back to 100; 0. with 400 zeros and then 25,
  // times 10^400, is 0.25. Underflow is accepted as zero, so 1e-400 still counts as matching. Keys
  // fold beyond ASCII: U+212A matches k and U+017F matches s.
  const std::vector<Case<Server>> cases = {
      {"every member",
       R"({"id":"a1","name":"Oslo","base_ping_ms":42,"load":0.75,"online":true,"kind":"wg",)"
       R"("place":{"country":"NO","latitude":59.9},"since":"2019","tags":["x","y"]})",
       true,
       {.id = "a1",
        .name = "Oslo",
        .ping = 42,
        .load = 0.75,
        .online = true,
        .kind = "wg",
        .place = {"NO", 59.9},
        .since = {2019},
        .tags = {"x", "y"}}},
      {"white space around", " \t\r\n{ \"id\" :\n\"a\" } \n", true, {.id = "a"}},
      {"empty object", "{}", true, {}},
      {"top-level null", "null", true, {}},
      {"top-level null with space", " null ", true, {}},
      {"unknown members skipped whatever they hold",
       R"({"x":{"y":[1,{"z":null}],"w":1e400},"id":"a","v":-1e999,"u":"\ud800","t":[[],{}]})",
       true,
       {.id = "a"}},
      {"null leaves members as they are",
       R"({"id":null,"base_ping_ms":null,"load":null,"online":null,"place":null,"since":null,"tags":null})",
       true,
       {}},
      {"false is a value", R"({"online":true,"online":false})", true, {}},
      {"keys in another case",
       R"({"ID":"a","Name":"b","BASE_PING_MS":3,"Online":true,"pLaCe":{"COUNTRY":"SE"}})",
       true,
       {.id = "a", .name = "b", .ping = 3, .online = true, .place = {"SE", 0}}},
      {"kelvin sign escaped folds to k", R"({"\u212Aind":"wg"})", true, {.kind = "wg"}},
      {"kelvin sign raw folds to k",
       "{\"\xE2\x84\xAA"
       "IND\":\"wg\"}",
       true,
       {.kind = "wg"}},
      {"long s folds to s", R"({"\u017Fince":"2020"})", true, {.since = {2020}}},
      {"escaped key", R"({"\u0069\u0064":"a"})", true, {.id = "a"}},
      {"near-miss keys ignored",
       R"({"i d":"a","idx":"b","i":"c","":"d","i\u0000d":"e"})",
       true,
       {}},
      {"key with an invalid byte matches nothing",
       "{\"i\xff"
       "d\":\"a\"}",
       true,
       {}},
      {"repeated key: later wins", R"({"name":"a","name":"b"})", true, {.name = "b"}},
      {"repeated key in another case: later wins",
       R"({"name":"a","NAME":"b"})",
       true,
       {.name = "b"}},
      {"repeated key: later null keeps the earlier",
       R"({"name":"a","name":null})",
       true,
       {.name = "a"}},
      {"repeated record key merges",
       R"({"place":{"country":"NO"},"place":{"latitude":1.5}})",
       true,
       {.place = {"NO", 1.5}}},
      {"repeated list key replaces", R"({"tags":["a","b"],"tags":["c"]})", true, {.tags = {"c"}}},
      {"repeated list key with null empties", R"({"tags":["a"],"tags":null})", true, {}},
      {"null list element is a default element",
       R"({"tags":[null,"a",null]})",
       true,
       {.tags = {"", "a", ""}}},
      {"largest integer", R"({"base_ping_ms":9223372036854775807})", true, {.ping = INT64_MAX}},
      {"smallest integer", R"({"base_ping_ms":-9223372036854775808})", true, {.ping = INT64_MIN}},
      {"minus zero integer", R"({"base_ping_ms":-0})", true, {}},
      {"integer for a double", R"({"load":5})", true, {.load = 5}},
      {"exponent for a double", R"({"load":2.5E-3})", true, {.load = 0.0025}},
      {"largest double",
       R"({"load":1.7976931348623157e308})",
       true,
       {.load = 1.7976931348623157e308}},
      {"smallest subnormal double", R"({"load":5e-324})", true, {.load = 5e-324}},
      {"too small for a double reads as zero",
       R"({"load":1e-400,"base_ping_ms":1})",
       true,
       {.ping = 1}},
      {"zero with a huge exponent", R"({"load":0e999,"base_ping_ms":1})", true, {.ping = 1}},
      {"400 integer digits scaled back into range",
       "{\"load\":1" + std::string(400, '0') + "e-398}",
       true,
       {.load = 100}},
      {"fraction digits scaling a huge exponent back",
       "{\"load\":0." + std::string(400, '0') + "25e400}",
       true,
       {.load = 0.25}},
      {"custom string", R"({"since":"2024"})", true, {.since = {2024}}},
  };
  // Starting from stale data is what gives the {} expectations their force: even an empty object
  // or a top-level null must clear the old values.
  runWellFormed(cases, staleServer());
}

TEST(DecodeServer, WrongTypesAreSkippedAndTheRestIsRead) {
  // Holds "id" keys at two inner depths. If skipping a wrong-typed value stopped too early, one of
  // them would be taken for the outer member and "no" would land in the record.
  const std::string nested = R"({"a":[1,{"b":[{"id":"no"}]}],"id":"no"})";
  // Most bodies put a good "name" after the bad value, which proves that reading resumes at the
  // right place. Integers are judged by spelling as well as value: 5.0 and 5e0 are refused
  // although both equal 5, and 9223372036854775808 is refused for being one above INT64_MAX. A
  // number too large for a double is a type mismatch, not malformed text. Bad list elements keep
  // their position, so [1,"b",{},[],true] gives five strings with "b" second.
  const std::vector<Case<Server>> cases = {
      {"number for a string", R"({"id":5,"name":"n"})", false, {.name = "n"}},
      {"boolean for a string", R"({"id":true,"name":"n"})", false, {.name = "n"}},
      {"object for a string", R"({"id":)" + nested + R"(,"name":"n"})", false, {.name = "n"}},
      {"array for a string", R"({"id":[)" + nested + R"(],"name":"n"})", false, {.name = "n"}},
      {"string for an integer", R"({"base_ping_ms":"5","name":"n"})", false, {.name = "n"}},
      {"boolean for an integer", R"({"base_ping_ms":true,"name":"n"})", false, {.name = "n"}},
      {"fraction for an integer", R"({"base_ping_ms":5.0,"name":"n"})", false, {.name = "n"}},
      {"exponent for an integer", R"({"base_ping_ms":5e0,"name":"n"})", false, {.name = "n"}},
      {"half for an integer", R"({"base_ping_ms":0.5,"name":"n"})", false, {.name = "n"}},
      {"integer above the range",
       R"({"base_ping_ms":9223372036854775808,"name":"n"})",
       false,
       {.name = "n"}},
      {"integer below the range",
       R"({"base_ping_ms":-9223372036854775809,"name":"n"})",
       false,
       {.name = "n"}},
      {"overflowing number for an integer",
       R"({"base_ping_ms":1e400,"name":"n"})",
       false,
       {.name = "n"}},
      {"string for a double", R"({"load":"1","name":"n"})", false, {.name = "n"}},
      {"double overflow", R"({"load":1e400,"name":"n"})", false, {.name = "n"}},
      {"negative double overflow", R"({"load":-1e400,"name":"n"})", false, {.name = "n"}},
      {"double overflow without a huge exponent",
       R"({"load":1.8e308,"name":"n"})",
       false,
       {.name = "n"}},
      {"double overflow by 400 digits",
       "{\"load\":1" + std::string(400, '0') + ",\"name\":\"n\"}",
       false,
       {.name = "n"}},
      {"number for a boolean", R"({"online":1,"name":"n"})", false, {.name = "n"}},
      {"string for a boolean", R"({"online":"true","name":"n"})", false, {.name = "n"}},
      {"string for a record", R"({"place":"NO","name":"n"})", false, {.name = "n"}},
      {"array for a record", R"({"place":[{"country":"NO"}],"name":"n"})", false, {.name = "n"}},
      {"number for a custom string", R"({"since":2019,"name":"n"})", false, {.name = "n"}},
      {"custom string refusing the text", R"({"since":"19x9","name":"n"})", false, {.name = "n"}},
      {"custom string refusal keeps the earlier value",
       R"({"since":"2019","since":"20190"})",
       false,
       {.since = {2019}}},
      {"wrong type keeps the earlier value", R"({"name":"a","name":5})", false, {.name = "a"}},
      {"object for a list", R"({"tags":{"0":"a"},"name":"n"})", false, {.name = "n"}},
      {"string for a list", R"({"tags":"a","name":"n"})", false, {.name = "n"}},
      {"wrong-typed list elements become default elements",
       R"({"tags":[1,"b",{},[],true]})",
       false,
       {.tags = {"", "b", "", "", ""}}},
      {"wrong type in a nested record",
       R"({"place":{"country":1,"latitude":2}})",
       false,
       {.place = {"", 2}}},
      {"top-level array", R"([{"id":"a"}])", false, {}},
      {"top-level string", R"("id")", false, {}},
      {"top-level number", "5", false, {}},
      {"top-level boolean", "true", false, {}},
  };
  // The top-level mismatches expect a default record, not the stale one: a body that is valid JSON
  // replaces the old data even when nothing in it fits.
  runWellFormed(cases, staleServer());
}

TEST(DecodeServer, MalformedTextLeavesTheRecordAlone) {
  // The s suffix keeps the full length of literals with an embedded NUL. Without it "{}\0" would
  // shrink to "{}", which is well-formed, and the case would fail. The 1e400 entries make sure
  // that a number out of range, in itself only a mismatch, does not hide a syntax error after it.
  // The 0xFF entries outside a string are malformed, while inside a string such a byte is
  // replaced.
  const std::vector<std::string> bodies = {
      "",
      " ",
      "\n",
      "{",
      "}",
      "{}}",
      "{} {}",
      "{}x",
      "{}\n,",
      "[1,]",
      R"({"id":"a",})",
      "{,}",
      "[,1]",
      R"({"id" "a"})",
      R"({"id":})",
      R"({"id"})",
      "{'id':'a'}",
      R"({id:"a"})",
      "01",
      R"({"base_ping_ms":01})",
      R"({"load":1.})",
      R"({"load":.5})",
      R"({"load":-})",
      R"({"load":+1})",
      R"({"load":1e})",
      R"({"load":1e+})",
      R"({"load":NaN})",
      R"({"load":Infinity})",
      R"({"load":0x10})",
      "tru",
      "nul",
      "True",
      "NULL",
      R"({"id":"\x"})",
      R"({"id":"\u12"})",
      R"({"id":"\u12G4"})",
      R"({"id":"\ud800\u12"})",
      R"({"id":"\ud800)",
      "{\"id\":\"a\tb\"}",
      "\"\x01\"",
      "\"\x1f\"",
      R"({"id":"abc})",
      R"({"id":"a" "name":"b"})",
      "[1 2]",
      R"({"id":"a"}/*c*/)",
      "//c\n{}",
      R"({"id":"a"}#)",
      "[1e400",
      "[1e400x]",
      "[1e400.5]",
      "[-1e400e5]",
      "{\"id\":1}\xff",
      "{\xff\"id\":1}",
      "[\xc3\xa9]",
      "\xc2\xa0{}",
      "{}\xe3\x80\x80",
      // a byte order mark
      "\xEF\xBB\xBF{}",
      "\xEF\xBB\xBF{\"id\":\"a\"}",
      // NUL bytes, which the parser would take for the end of the text
      "{}\0"s,
      "{}\0garbage"s,
      "\0{}"s,
      "{\"id\":\"a\0b\"}"s,
      "{\"id\":\"a\\\0\"}"s,
      "{\"id\":\"a\"\0}"s,
      "{\"load\":1\0}"s,
      "{\"id\":\"\xff\0\"}"s,
  };
  for (const std::string& body : bodies) {
    // PrintToString makes control bytes and NULs readable in the trace.
    SCOPED_TRACE(::testing::PrintToString(body));
    Server record = staleServer();
    const DecodeResult result = decode(body, record);
    EXPECT_FALSE(result.wellFormed);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.empty());
    // Several bodies break only after a good member, as {"id":"a",} does, so this fails if
    // decode() writes into the caller's record before it has seen the whole text.
    EXPECT_EQ(record, staleServer());
    expectSameInPieces(body, staleServer());
  }
}

TEST(DecodeCatalog, ListsOfRecords) {
  // In the mixed list the six elements null, {"id":"a"}, 5, "x", an array and {"id":"b",...} must
  // give six servers, with ids only in the second and sixth. The sixth keeps its id although its
  // ping is a string, and "count" after the list is still read.
  const std::vector<Case<Catalog>> cases = {
      {"records in order",
       R"({"servers":[{"id":"a","place":{"country":"SE"}},{"id":"b"}],"home":{"country":"NO"},"count":2})",
       true,
       {.count = 2, .servers = {{.id = "a", .place = {"SE", 0}}, {.id = "b"}}, .home = {"NO", 0}}},
      {"empty list", R"({"servers":[]})", true, {}},
      {"null list", R"({"servers":null})", true, {}},
      {"null element", R"({"servers":[null]})", true, {.servers = {Server{}}}},
      {"wrong-typed elements count as default elements",
       R"({"servers":[null,{"id":"a"},5,"x",[{"id":"no"}],{"id":"b","base_ping_ms":"bad"}],"count":6})",
       false,
       {.count = 6, .servers = {{}, {.id = "a"}, {}, {}, {}, {.id = "b"}}}},
      {"object for the list", R"({"servers":{"id":"a"},"count":1})", false, {.count = 1}},
      {"later list replaces",
       R"({"servers":[{"id":"a"},{"id":"b"}],"servers":[{"id":"c"}]})",
       true,
       {.servers = {{.id = "c"}}}},
  };
  // The starting list already holds one server, so a list that was appended to instead of replaced
  // comes out one too long.
  runWellFormed(cases, Catalog{.count = 7, .servers = {staleServer()}, .home = {"XX", 1}});
}

// After descending two levels to b, the decoder has to return to the right list: c belongs to r,
// not to a.
TEST(DecodeNode, RecordsHoldingListsOfThemselves) {
  Node node;
  const DecodeResult result =
      decode(R"({"id":"r","children":[{"id":"a","children":[{"id":"b"}]},{"id":"c"}]})", node);
  EXPECT_TRUE(result.ok()) << result.error;
  const Node expected{"r", {Node{"a", {Node{"b", {}}}}, Node{"c", {}}}};
  EXPECT_EQ(node, expected);
}

// Twins has two fields whose keys, "name" and "Name", differ only in case. An exact spelling picks
// its own field; a spelling that matches neither, such as NAME, goes to the first.
TEST(DecodeKeys, AnExactMatchWinsOverAnEarlierFoldedOne) {
  struct KeyCase {
    std::string body;
    Twins expected;
  };
  // In the last case nAME folds to the first field and stores x, Name matches the second exactly
  // and stores y, then name overwrites the first with z, giving {"z", "y"}.
  const std::vector<KeyCase> cases = {
      {R"({"name":"x"})", {"x", ""}},
      {R"({"Name":"x"})", {"", "x"}},
      {R"({"NAME":"x"})", {"x", ""}},
      {R"({"nAME":"x","Name":"y","name":"z"})", {"z", "y"}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.body);
    Twins twins;
    EXPECT_TRUE(decode(c.body, twins).ok());
    EXPECT_EQ(twins, c.expected);
    expectSameInPieces(c.body, Twins{});
  }
}

TEST(DecodeStrings, EscapesInvalidBytesAndLoneSurrogates) {
  struct StringCase {
    std::string literal;  // between the quotes of a JSON string
    std::string expected;
  };
  const std::vector<StringCase> cases = {
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\u00e9\u00E9)", "\xC3\xA9\xC3\xA9"},
      {R"(a\u0000b)", "a\0b"s},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F"},
      {"a\xff"
       "b",
       "a" + kFffd + "b"},
      {"\x80", kFffd},
      {"\xe2\x82", kFffd + kFffd},  // cut short
      {"\xe2\x82"
       "a",
       kFffd + kFffd + "a"},
      {"\xc0\xaf", kFffd + kFffd},                          // overlong
      {"\xed\xa0\x80", kFffd + kFffd + kFffd},              // encoded surrogate
      {"\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
      {R"(\ud800)", kFffd},
      {R"(\udc00)", kFffd},
      {R"(\ud800x)", kFffd + "x"},
      {R"(\ud800\u0041)", kFffd + "A"},
      {R"(\ud800\n)", kFffd + "\n"},
      {R"(\ud800\ud800\udc00)", kFffd + "\xF0\x90\x80\x80"},
      {R"(\udc00\ud800)", kFffd + kFffd},
      {R"(\ude00\ud83d)", kFffd + kFffd},
      {R"(\\ud800)", "\\ud800"},  // an escaped backslash, then text
      {R"(\\\ud800)", "\\" + kFffd},
      {"\\\"\xff", "\"" + kFffd},
  };
  for (const StringCase& c : cases) {
    // The literal goes in unescaped, so its backslashes are read by the decoder. A case must
    // therefore write a quote as \" or it would end the string early.
    const std::string body = "{\"value\":\"" + c.literal + "\"}";
    SCOPED_TRACE(::testing::PrintToString(body));
    Text t;
    const DecodeResult result = decode(body, t);
    // Replacing bad bytes or lone surrogates does not count as an error or a mismatch.
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(t.value, c.expected);
    expectSameInPieces(body, Text{});
  }
}

TEST(DecodeNesting, DepthBeyondTenThousandIsMalformed) {
  struct DepthCase {
    std::string name;
    std::string body;
    bool wellFormed;
  };
  // The limit counts every open array or object, the outermost included. The skipped member "x"
  // with 9,999 arrays therefore sits exactly at 10,000 with its enclosing object, and one more
  // array is too deep. Likewise 9,999 openings around {} make 10,000 objects. The million-level
  // bodies would exhaust the stack of a parser that recursed without a limit.
  const std::vector<DepthCase> cases = {
      {"10000 arrays", repeat("[", 10000) + repeat("]", 10000), true},
      {"10001 arrays", repeat("[", 10001) + repeat("]", 10001), false},
      {"10000 levels in a skipped member", R"({"x":)" + repeat("[", 9999) + repeat("]", 9999) + "}",
       true},
      {"10001 levels in a skipped member",
       R"({"x":)" + repeat("[", 10000) + repeat("]", 10000) + "}", false},
      {"10000 levels of objects", repeat(R"({"a":)", 9999) + "{}" + repeat("}", 9999), true},
      {"10001 levels of objects", repeat(R"({"a":)", 10000) + "{}" + repeat("}", 10000), false},
      {"a million arrays, closed", repeat("[", 1000000) + repeat("]", 1000000), false},
      {"a million arrays, open", repeat("[", 1000000), false},
      {"a million objects, open", repeat(R"({"a":)", 1000000), false},
  };
  for (const DepthCase& c : cases) {
    // Only the name is traced, as the bodies run to megabytes.
    SCOPED_TRACE(c.name);
    Server record = staleServer();
    const DecodeResult result = decode(c.body, record);
    EXPECT_EQ(result.wellFormed, c.wellFormed) << result.error;
    // At an allowed depth the result is a default record in each case: the arrays do not fit a
    // Server, and the objects hold only members it does not know.
    EXPECT_EQ(record, c.wellFormed ? Server{} : staleServer());
    expectSameInPieces(c.body, staleServer());
  }
}

TEST(DecodeErrors, TheFirstMismatchIsDescribed) {
  Server record;
  // Two members are wrong, the ping and the load. The error must name the first and not mention
  // the second, so a later mismatch may not overwrite or extend the text.
  DecodeResult result = decode(R"({"name":"n","base_ping_ms":"5","load":"x"})", record);
  EXPECT_TRUE(result.wellFormed);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("\"base_ping_ms\""), std::string::npos) << result.error;
  EXPECT_EQ(result.error.find("load"), std::string::npos) << result.error;

  Catalog catalog;
  // The bad element 7 has no key of its own, so the error is expected to name the list that holds
  // it.
  result = decode(R"({"servers":[{"id":"a"},7]})", catalog);
  EXPECT_NE(result.error.find("\"servers\""), std::string::npos) << result.error;

  result = decode(R"({"servers":[)", catalog);
  EXPECT_FALSE(result.wellFormed);
  EXPECT_NE(result.error.find("malformed"), std::string::npos) << result.error;
}

// Many records at once, with one invalid byte near the end so that the
// body goes through the rewriting path.
TEST(DecodeCatalog, ManyRecords) {
  // Enough records to make the body large, while the values derived from i let any single record
  // be checked without a second table.
  constexpr int kServers = 20000;
  std::string body = R"({"count":)" + std::to_string(kServers) + R"(,"servers":[)";
  for (int i = 0; i < kServers; ++i) {
    if (i > 0) body += ',';
    body +=
        R"({"id":"s)" + std::to_string(i) + R"(","name":"Server )" + std::to_string(i) +
        R"(","base_ping_ms":)" + std::to_string(i % 300) + R"(,"load":)" + std::to_string(i % 100) +
        R"(.5,"online":true,"place":{"country":"SE","latitude":59.3},"tags":["a","b"],"extra":[1,2,3]})";
  }
  // The byte 0xFF needs an ordinary literal of its own, since raw strings do not process escapes.
  // It falls inside the country string, where it is replaced instead of making the body malformed.
  body += R"(],"home":{"country":"N)"
          "\xff"
          R"("}})";

  Catalog catalog;
  const DecodeResult result = decode(body, catalog);
  // These two checks are ASSERTs because the loop below indexes up to kServers - 1; with a shorter
  // list it would read past the end.
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(catalog.servers.size(), static_cast<std::size_t>(kServers));
  EXPECT_EQ(catalog.count, kServers);
  // Samples both ends and one record in between. For 12345 the ping is 12345 % 300 = 45 and the
  // load 45.5, which a double holds exactly, so comparing with == is sound.
  for (int i : {0, 1, 12345, kServers - 1}) {
    const Server& s = catalog.servers[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.id, "s" + std::to_string(i));
    EXPECT_EQ(s.name, "Server " + std::to_string(i));
    EXPECT_EQ(s.ping, i % 300);
    EXPECT_EQ(s.load, i % 100 + 0.5);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces. As 59.3 has no exact binary form, equality also requires the decoder to
    // round it as the compiler does.
    EXPECT_EQ(s.place, (Place{"SE", 59.3}));
    EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "b"}));
  }
  EXPECT_EQ(catalog.home.country, "N" + kFffd);
}

}  // namespace
}  // namespace tovran::json::testing
