// The list decoder against the full decode: for each body, in any pieces,
// the same result, the same decision and the very elements decode keeps,
// in order.
#include "json/list_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "account_service/replies.hpp"
#include "pieces.hpp"
#include "records.hpp"

namespace tovran::json::testing {
namespace {

using namespace std::string_literals;
using account_service::ServerResponse;

// Compares the nine members one by one. A member added to Server must be added here by hand, or a
// decoder that gets it wrong would still pass each comparison in these tests.
bool sameServer(const tovran::account_service::Server& a,
                const tovran::account_service::Server& b) {
  return a.ID == b.ID && a.Country == b.Country && a.City == b.City && a.Flag == b.Flag &&
         a.Host == b.Host && a.Endpoint == b.Endpoint && a.BasePingMs == b.BasePingMs &&
         a.CurrentLoad == b.CurrentLoad && a.Status == b.Status;
}

// For a Server, overload resolution prefers this plain function to the template below, since both
// match exactly. Other element types fall through to the template and so need their own
// operator==.
bool sameElement(const tovran::account_service::Server& a,
                 const tovran::account_service::Server& b) {
  return sameServer(a, b);
}

template <class E>
bool sameElement(const E& a, const E& b) {
  return a == b;
}

// Reads `body` with the list decoder whole (with its shortcuts and by the
// plain roads alone), byte by byte and cut in two at every point, and
// checks each reading against decode: the same result,
// the same decision, the very elements decode keeps, in order, handed out
// since the last restart, and the record's other members. Returns the
// elements handed out by the whole reading.
template <class R, class E>
std::vector<E> readInPieces(const std::string& body, std::vector<E> R::*list) {
  R full{};
  const DecodeResult expected = decode(body, full);
  const std::vector<E>& elements = full.*list;
  // One way of reading the body. Empty cuts mean a single feed of the whole text, so the roads
  // alone tell the first two ways apart.
  struct Way {
    Cuts cuts;
    detail::Roads roads = detail::Roads::Shortcuts;
  };
  std::vector<Way> ways = {{}, {{}, detail::Roads::Plain}, {everyByte(body)}};
  // Each cut costs a full reading, so the work grows with the square of the length: a body of 2000
  // bytes already takes 1999 cuts. Longer ones are read only whole, by either road, and byte by
  // byte.
  if (body.size() <= 2000) {
    for (std::size_t cut = 1; cut < body.size(); ++cut) ways.push_back({{cut}});
  }
  std::vector<E> first;
  for (const auto& [cuts, roads] : ways) {
    SCOPED_TRACE(
        cuts.empty()
            ? std::string(roads == detail::Roads::Plain ? "whole, by the plain roads" : "whole")
        : cuts.size() == 1 ? "cut at " + std::to_string(cuts[0])
                           : std::string("byte by byte"));
    std::vector<E> held;
    // Both callbacks work on `held`: one appends, the other empties it when the decoder restarts.
    // What is left at the end is thus the final list, without the elements of lists that a later
    // one replaced.
    ListDecoder<R, E> decoder(
        list, [&](const E& e) { held.push_back(e); }, [&] { held.clear(); }, roads);
    feedPieces(body, cuts, [&](std::string_view piece) { decoder.feed(piece); });
    const DecodeResult got = decoder.finish();
    EXPECT_EQ(got.wellFormed, expected.wellFormed);
    EXPECT_EQ(got.typesMatched, expected.typesMatched);
    EXPECT_EQ(got.error, expected.error);
    // A body that decodes without fault is still not usable when its list is empty:
    // {"count":0,"servers":[]} has an ok result but expects false here.
    EXPECT_EQ(decoder.usable(), expected.ok() && !elements.empty());
    // A malformed body is judged by its result alone. Elements completed before the fault have
    // already been handed out and there is no full record to hold them against. A body with a
    // wrong type is well formed, so its elements are compared.
    if (expected.wellFormed) {
      EXPECT_EQ(held.size(), elements.size());
      // The size check above does not stop the test when it fails, so the loop keeps within both
      // lists.
      for (std::size_t i = 0; i < held.size() && i < elements.size(); ++i) {
        EXPECT_TRUE(sameElement(held[i], elements[i])) << "element " << i;
      }
      // The other members as decode fills them.
      R rest = full;
      (rest.*list).clear();
      // The elements go to the callback and not into the record, so its list has to stay empty
      // while the other members match the full decode.
      const R& got = decoder.record();
      EXPECT_TRUE((got.*list).empty());
      // What can be compared depends on the record type: a Catalog as a whole, a ServerResponse by
      // its Count. For another type, such as TaggedList, the check of the empty list is all there
      // is.
      if constexpr (std::is_same_v<R, Catalog>) {
        EXPECT_EQ(got, rest);
      } else if constexpr (std::is_same_v<R, ServerResponse>) {
        EXPECT_EQ(got.Count, full.Count);
      }
    }
    // One fault tends to show at every cut, so the first failing way ends the reading. HasFailure
    // covers the whole test so far, so after an earlier failure this returns after the first way.
    if (::testing::Test::HasFailure()) return held;
    if (cuts.empty() && roads == detail::Roads::Shortcuts) first = held;
  }
  return first;
}

// The same body with a first member whose string holds a byte that is not
// UTF-8, which the reader shows as U+FFFD.
std::string withByteToRepair(const std::string& body) {
  // The member goes in right after the first brace, wherever that is: {"count":3} becomes
  // {"~":"\xff","count":3}, and in a top-level array it lands in the first object.
  const std::size_t open = body.find('{');
  // Without a brace there is no object to extend, so the text is made malformed instead: null
  // turns into an open bracket, the bad byte and null. Such a body must not be one whose case
  // expects it to be usable.
  if (open == std::string::npos) return "[\xff" + body;
  // An empty object must get no comma after the new member, or {} would turn into a malformed
  // text. White space is skipped first, so that { } counts as empty too.
  const std::size_t next = body.find_first_not_of(" \t\r\n", open + 1);
  const bool empty = next != std::string::npos && body[next] == '}';
  return body.substr(0, open + 1) + "\"~\":\"\xff\"" + (empty ? "" : ",") + body.substr(open + 1);
}

// The ids are compared only when `usable` is true. Cases expecting false leave them empty even
// where elements are handed out before the body proves unusable, as when a wrong count follows a
// complete list.
struct ServersCase {
  std::string name;
  std::string body;
  bool usable;
  std::vector<std::string> ids;  // of the elements handed out
};

// Each case is checked twice over. The decoder used directly is held to the table's own answer,
// and readInPieces then holds it to decode. The second check alone would pass if both decoders
// shared the same mistake.
void runServers(const std::vector<ServersCase>& cases) {
  for (const ServersCase& c : cases) {
    for (const bool repair : {false, true}) {
      const std::string body = repair ? withByteToRepair(c.body) : c.body;
      SCOPED_TRACE(c.name + (repair ? " (with a byte to repair)" : "") + ": " +
                   ::testing::PrintToString(body.substr(0, 300)));
      ListDecoder<ServerResponse, tovran::account_service::Server> decoder(
          &ServerResponse::Servers, [](const tovran::account_service::Server&) {}, [] {});
      decoder.feed(body);
      decoder.finish();
      EXPECT_EQ(decoder.usable(), c.usable);
      const std::vector<tovran::account_service::Server> got =
          readInPieces(body, &ServerResponse::Servers);
      std::vector<std::string> ids;
      for (const tovran::account_service::Server& s : got) ids.push_back(s.ID);
      if (c.usable) {
        EXPECT_EQ(ids, c.ids);
      }
    }
  }
}

const std::string kFffd = "\xEF\xBF\xBD";

// Gives `depth` arrays one inside the other: nested(3) is [[[]]].
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The last member whose key matches, in whatever case, settles the list, and null counts as an
// empty one. Values under unknown keys only have to be well formed, so 1e400 does no harm there.
TEST(ListDecoder, TheFinalListDecides) {
  runServers({
      {"two servers", R"({"count":2,"servers":[{"id":"a"},{"id":"b"}]})", true, {"a", "b"}},
      {"white space around", " \r\n\t{ \"servers\" : [ { \"id\" : \"a\" } ] } \n", true, {"a"}},
      {"a later list replaces an earlier one",
       R"({"servers":[{"id":"a"},{"id":"b"}],"count":1,"servers":[{"id":"c"}]})",
       true,
       {"c"}},
      {"a later key in another case replaces it too",
       R"({"servers":[{"id":"a"}],"SERVERS":[{"id":"b"},{"id":"c"}]})",
       true,
       {"b", "c"}},
      {"a later null empties the list", R"({"servers":[{"id":"a"}],"servers":null})", false, {}},
      {"a later empty list", R"({"servers":[{"id":"a"}],"Servers":[]})", false, {}},
      {"a list after a null", R"({"servers":null,"servers":[{"id":"a"}]})", true, {"a"}},
      {"an empty list", R"({"count":0,"servers":[]})", false, {}},
      {"no list", R"({"count":3})", false, {}},
      {"an empty object", "{}", false, {}},
      {"top-level null", "null", false, {}},
      {"a null element is a default element", R"({"servers":[null,{"id":"a"}]})", true, {"", "a"}},
      {"a list in the element under an unknown key does not count",
       R"({"servers":[{"id":"a","servers":[{"id":"x"}],"more":{"servers":null}}]})",
       true,
       {"a"}},
      {"unknown members of any shape",
       R"({"x":{"y":[1,{"z":null}],"w":1e400},"servers":[{"id":"a","v":-1e999,"u":"\ud800",)"
       R"("t":[[],{}],"n":true}],"after":[false,"s",0.5]})",
       true,
       {"a"}},
  });
}

// A mismatch is not forgotten when a later list replaces the one it was in. Integer members take
// neither a fraction nor an exponent, so 2.0 and 1e2 fail despite their whole values, and
// 9223372036854775808 is one above the largest 64-bit integer.
TEST(ListDecoder, AWrongTypeAnywhereMakesTheBodyUnusable) {
  runServers({
      {"after the list", R"({"servers":[{"id":"a"}],"count":"2"})", false, {}},
      {"in a member the table does not show", R"({"servers":[{"id":"a","status":1}]})", false, {}},
      {"endpoint as an object", R"({"servers":[{"id":"a","endpoint":{"ip":"x"}}]})", false, {}},
      {"count as a fraction", R"({"count":2.0,"servers":[{"id":"a"}]})", false, {}},
      {"in an earlier list that a later one replaces",
       R"({"servers":[{"id":7}],"servers":[{"id":"a"}]})",
       false,
       {}},
      {"an element that is not an object", R"({"servers":[{"id":"a"},"b"]})", false, {}},
      {"a list that is not an array", R"({"servers":{"id":"a"}})", false, {}},
      {"an integer out of range",
       R"({"servers":[{"id":"a","current_load":9223372036854775808}]})",
       false,
       {}},
      {"an integer with an exponent", R"({"servers":[{"id":"a","base_ping_ms":1e2}]})", false, {}},
      {"a huge number in a bound member", R"({"servers":[{"base_ping_ms":1e400}]})", false, {}},
      {"a top-level array", R"([{"id":"a"}])", false, {}},
      {"a top-level string", R"("servers")", false, {}},
  });
}

TEST(ListDecoder, MalformedBodiesAreUnusable) {
  const std::string good = R"({"servers":[{"id":"a"},{"id":"b"}]})";
  std::vector<ServersCase> cases;
  // Every proper prefix of the 35-byte body, from none of it to all but the last brace, has to be
  // refused.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    cases.push_back(
        {"cut after " + std::to_string(cut) + " bytes", good.substr(0, cut), false, {}});
  }
  // The s suffix keeps the NUL byte in "\0"s, which would otherwise be an empty string. In the raw
  // string \0 is a backslash and a zero, hence an invalid escape. The nested arrays sit inside the
  // outer object, so 10000 of them reach depth 10001, one past the limit.
  const std::vector<std::string> malformed = {
      good + "x",
      good + good,
      "\xEF\xBB\xBF" + good,
      good + "\0"s,
      R"({"servers":[{"id":"a\0"}]})"s,
      R"({"servers":[{"id":"a"},]})",
      R"({"servers":[{"id":"a",}]})",
      R"({"servers":[{"id":"a"}]]})",
      R"({"servers":[{"id":"a\x"}]})",
      R"({"servers":[{"id":"a"}],"x":01})",
      R"({"servers":[{"id":"a"}],"x":-})",
      R"({"servers":[{"id":"a"}],"x":1.})",
      R"({"servers":[{"id":"a"}],"x":tru})",
      "{\"servers\":[{\"id\":\"a\tb\"}]}",
      "{\"servers\":[{\"id\":\"a\"}]}\xc2\xa0",
      R"({"servers":[{"id":"a"}],"deep":)" + nested(10000) + "}",
      "",
      "   ",
  };
  for (const std::string& body : malformed) cases.push_back({"malformed", body, false, {}});
  runServers(cases);
}

TEST(ListDecoder, MembersAsDecodeReadsThem) {
  // The expected values follow Server's member order, so reordering its members would shift them.
  // A later null leaves a string or integer as it was, keys match after unescaping, and each byte
  // of a broken UTF-8 sequence becomes its own U+FFFD. The 9997 nested arrays lie inside two
  // objects and the list, which makes exactly 10000 levels, the deepest allowed.
  const std::vector<std::pair<std::string, tovran::account_service::Server>> cases = {
      {R"({"id":"a","country":"India","city":"Mumbai","flag":"\ud83c\uddee\ud83c\uddf3",)"
       R"("host":"h","endpoint":"10.0.0.1:51820","base_ping_ms":-0,"current_load":42,)"
       R"("status":"online"})",
       {"a", "India", "Mumbai", "\U0001F1EE\U0001F1F3", "h", "10.0.0.1:51820", 0, 42, "online"}},
      {R"({"ID":"a","Base_Ping_MS":7,"\u0069d":"b","HOST":"x\"y\\z\/\n"})",
       {"b", "", "", "", "x\"y\\z/\n", "", 7, 0, ""}},
      {R"({"id":"a","id":null,"current_load":5,"current_load":null})",
       {"a", "", "", "", "", "", 0, 5, ""}},
      {"{\"id\":\"a\xff\",\"city\":\"\xe2\x82\",\"flag\":\"\\udc00x\\ud800\"}",
       {"a" + kFffd, "", kFffd + kFffd, kFffd + "x" + kFffd, "", "", 0, 0, ""}},
      {"{\"id\":\"a\\u0000b\",\"host\":\"\xed\xa0\x80\"}",
       {"a\0b"s, "", "", "", kFffd + kFffd + kFffd, "", 0, 0, ""}},
      {R"({"id":"a","x":)" + nested(9997) + "}", {"a", "", "", "", "", "", 0, 0, ""}},
      {R"({"base_ping_ms":9223372036854775807,"current_load":-9223372036854775808})",
       {"", "", "", "", "", "", INT64_MAX, INT64_MIN, ""}},
  };
  for (const auto& [element, expected] : cases) {
    for (const bool repair : {false, true}) {
      // The element under test comes second, after one that sets a status, so a value carried over
      // from its predecessor would show up in the comparison.
      std::string body = R"({"servers":[{"id":"first","status":"x"},)" + element + "]}";
      if (repair) body = withByteToRepair(body);
      SCOPED_TRACE(::testing::PrintToString(body.substr(0, 300)));
      const std::vector<tovran::account_service::Server> got =
          readInPieces(body, &ServerResponse::Servers);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].ID, "first");
      EXPECT_TRUE(sameServer(got[1], expected)) << "id " << ::testing::PrintToString(got[1].ID);
    }
  }
}

// An element type with defaults that are not empty: each element handed
// out starts from them again, whatever the one before held.
struct Tagged {
  std::string kind = "wg";
  std::int64_t port = 51820;
  std::vector<std::string> tags{"default"};
  Place place{"ZZ", 1.5};
  bool operator==(const Tagged&) const = default;
};

// The parameter is unnamed and serves only to select the overload for Tagged; the tuple ties each
// JSON key to its member.
constexpr auto jsonFields(const Tagged*) {
  return std::make_tuple(field("kind", &Tagged::kind), field("port", &Tagged::port),
                         field("tags", &Tagged::tags), field("place", &Tagged::place));
}

// Has no operator==, so readInPieces compares its elements but not the record as a whole.
struct TaggedList {
  std::vector<Tagged> items{};
};

constexpr auto jsonFields(const TaggedList*) {
  return std::make_tuple(field("items", &TaggedList::items));
}

TEST(ListDecoder, EachElementStartsFromTheDefaults) {
  const std::string body =
      R"({"items":[{"kind":"ovpn","port":1,"tags":["a","b","c"],"place":{"country":"SE"}},)"
      R"({},{"tags":null},{"tags":[]},null,{"place":{"latitude":2}}]})";
  for (const bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "with a byte to repair" : "as it is");
    const std::vector<Tagged> got =
        readInPieces(repair ? withByteToRepair(body) : body, &TaggedList::items);
    ASSERT_EQ(got.size(), 6u);
    // A list in the body replaces the default tags instead of adding to them, while an object that
    // names only the country keeps the default latitude of 1.5.
    EXPECT_EQ(got[0], (Tagged{"ovpn", 1, {"a", "b", "c"}, {"SE", 1.5}}));
    EXPECT_EQ(got[1], Tagged{});
    // For a list member null means empty, not "leave the default", so "default" is gone here just
    // as it is after [].
    EXPECT_EQ(got[2].tags, std::vector<std::string>{});
    EXPECT_EQ(got[3].tags, std::vector<std::string>{});
    EXPECT_EQ(got[4], Tagged{});
    EXPECT_EQ(got[5].place, (Place{"ZZ", 2}));
  }
}

// No outcomes are written down: decode is the reference, and the checks inside readInPieces do the
// work, so the returned elements are dropped. Some bodies hold wrong types on purpose.
TEST(ListDecoder, AnyRecordTypeAgreesWithDecode) {
  const std::vector<std::string> bodies = {
      R"({"servers":[{"id":"a","place":{"country":"SE"},"tags":["x"]},{"id":"b","since":"2019"}],)"
      R"("home":{"country":"NO"},"count":2})",
      R"({"home":{"country":"NO","latitude":59.9},"servers":[{"load":0.5,"online":true},null]})",
      R"({"servers":[{"since":"19"}]})",
      R"({"servers":[{"load":1e400}]})",
      R"({"servers":[{"load":1e-400,"online":false,"tags":null}],"home":null})",
      R"({"servers":[{"tags":["a",null,"b"]}]})",
      R"({"servers":[{"tags":["a",1]}]})",
      R"({"count":1,"servers":[{"id":"a"}],"count":"x"})",
  };
  for (const std::string& body : bodies) {
    for (const bool repair : {false, true}) {
      const std::string text = repair ? withByteToRepair(body) : body;
      SCOPED_TRACE(::testing::PrintToString(text));
      readInPieces(text, &Catalog::servers);
    }
  }
}

TEST(ListDecoder, ManyElements) {
  std::string body = R"({"servers":[)";
  for (int i = 0; i < 5000; ++i) {
    body += std::string(i > 0 ? "," : "") + R"({"id":"s)" + std::to_string(i) +
            R"(","base_ping_ms":)" + std::to_string(i) + "}";
  }
  body += "]}";
  const std::vector<tovran::account_service::Server> got =
      readInPieces(body, &ServerResponse::Servers);
  // An assertion and not an expectation, because the lines below index the last element.
  ASSERT_EQ(got.size(), 5000u);
  EXPECT_EQ(got[4999].ID, "s4999");
  EXPECT_EQ(got[4999].BasePingMs, 4999);
}

// Each element is handed out in the feed that completes it, not later:
// the caller renders it while the rest is still on its way.
TEST(ListDecoder, AnElementIsHandedOutAsSoonAsItIsWhole) {
  // `handedOut` is the full history since the start, not just what this piece added.
  struct Step {
    std::string piece;
    std::vector<std::string> handedOut;  // ids, after this piece; "-" for a restart
  };
  // The opening bracket triggers the restart, not the key: after "servers": nothing happens until
  // [ arrives. The first list restarts too, and so does a null in place of a list. A null element
  // counts as whole at its last letter and has an empty id.
  const std::vector<std::vector<Step>> cases = {
      {{R"({"servers":[{"id":"a"})", {"-", "a"}},
       {R"(,{"id":"b")", {"-", "a"}},
       {"}", {"-", "a", "b"}},
       {"]}", {"-", "a", "b"}}},
      {{R"({"servers":[nul)", {"-"}}, {"l", {"-", ""}}, {R"(,{"id":"c"}]})", {"-", "", "c"}}},
      {{R"({"servers":[{"id":"a","tags":[[{}]]}],"servers":)", {"-", "a"}},
       {"[", {"-", "a", "-"}},
       {R"({"id":"b"}])", {"-", "a", "-", "b"}},
       {R"(,"servers":null)", {"-", "a", "-", "b", "-"}},
       {"}", {"-", "a", "-", "b", "-"}}},
  };
  for (const std::vector<Step>& steps : cases) {
    std::vector<std::string> handedOut;
    ListDecoder<ServerResponse, tovran::account_service::Server> decoder(
        &ServerResponse::Servers,
        [&](const tovran::account_service::Server& s) { handedOut.push_back(s.ID); },
        [&] { handedOut.push_back("-"); });
    for (const Step& step : steps) {
      SCOPED_TRACE(step.piece);
      EXPECT_TRUE(decoder.feed(step.piece));
      EXPECT_EQ(handedOut, step.handedOut);
    }
    EXPECT_TRUE(decoder.finish().wellFormed);
  }
}

// In some rows the fault lies in a piece before the last, in others only the last piece reveals
// it, as when a byte order mark or an escape is split. Either way the last feed must return false.
TEST(ListDecoder, ReadingStopsAtTheFirstFaultAndLaterPiecesAreIgnored) {
  const std::vector<std::vector<std::string>> cases = {
      {R"({"servers":[{"id":"a"}x)", "]}"},
      {R"({"servers":[{"id":"a"}])", "}", " {}"},
      {"\xEF\xBB", "\xBF{}"},
      {R"({"servers":[{"id":"a\)", "q"},
      {std::string(kMaxNesting, '[') + "[", std::string(kMaxNesting + 1, ']')},
  };
  for (const std::vector<std::string>& pieces : cases) {
    SCOPED_TRACE(::testing::PrintToString(pieces.front().substr(0, 40)));
    std::size_t handedOut = 0;
    ListDecoder<ServerResponse, tovran::account_service::Server> decoder(
        &ServerResponse::Servers, [&](const tovran::account_service::Server&) { ++handedOut; },
        [] {});
    // The results of these feeds go unchecked because the rows differ in where the fault falls.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) decoder.feed(pieces[i]);
    const std::size_t before = handedOut;
    EXPECT_FALSE(decoder.feed(pieces.back()));
    // This text would complete another element if the decoder were still reading a list, so the
    // unchanged count shows that it was ignored.
    EXPECT_FALSE(decoder.feed(R"(,{"id":"z"}]})"));
    EXPECT_EQ(handedOut, before);
    const DecodeResult result = decoder.finish();
    EXPECT_FALSE(result.wellFormed);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix of
    // the message.
    EXPECT_EQ(result.error.rfind("malformed JSON: ", 0), 0u) << result.error;
    EXPECT_FALSE(decoder.usable());
  }
}

}  // namespace
}  // namespace tovran::json::testing
