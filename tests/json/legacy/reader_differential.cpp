// Reads generated and mutated texts with the current reader and with the
// earlier one, whole, byte by byte and in random pieces, into every record
// type of the account service's answers, the test records and the server
// list as the list decoder hands it out, and stops at the first text on
// which the two differ in result, error text, record or handed-out
// elements.
//
//   json_reader_differential COUNT [SEED]
//
// Prints the number of texts read and compared; exit status 1 and the
// text at the first difference.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../../../fuzz/record_walk.hpp"
#include "../records.hpp"
#include "account_service/replies.hpp"
#include "json/binding.hpp"
#include "json/list_decoder.hpp"
#include "legacy/legacy_reader.hpp"

namespace tovran::json {
namespace {

using Pieces = std::vector<std::string_view>;

// The earlier reader behind the interface of Decoder.
template <class R>
DecodeResult legacyDecode(const Pieces& pieces, R& record) {
  // Decoding goes into a separate record that is moved out only for a well-formed text, so a
  // malformed one leaves the caller's record as it was.
  R fresh{};
  // The target holds the address of the fresh record, so that record is declared before the reader
  // and outlives it.
  legacy::Reader reader{detail::Target{&fresh, &detail::typeOps<R>}};
  // The answer of feed can be dropped: once a text is known to be malformed, later pieces are
  // ignored and finish reports the failure.
  for (const std::string_view piece : pieces) reader.feed(piece);
  DecodeResult result = reader.finish();
  if (result.wellFormed) record = std::move(fresh);
  return result;
}

// Unlike the earlier reader, which writes through a pointer given at the start, the decoder
// receives its record only at finish.
template <class R>
DecodeResult currentDecode(const Pieces& pieces, R& record) {
  Decoder<R> decoder;
  for (const std::string_view piece : pieces) decoder.feed(piece);
  return decoder.finish(record);
}

// A type with its own operator== is compared by it, the others by the fuzz helper. The requires
// test makes the choice at compile time, so a type without operator== still compiles: the branch
// that uses it is discarded.
template <class R>
bool sameRecord(const R& a, const R& b) {
  if constexpr (requires { a == b; }) {
    return a == b;
  } else {
    return fuzz::sameValue(a, b);
  }
}

// Error texts are compared character for character, so a mere change of wording in one reader
// counts as a difference.
bool sameResult(const DecodeResult& a, const DecodeResult& b) {
  return a.wellFormed == b.wellFormed && a.typesMatched == b.typesMatched && a.error == b.error;
}

// What the list decoder did: each element handed out, each restart.
template <class E>
struct ListLog {
  // A restart does not clear this list. Two elements, a restart and one more element leave three
  // elements here and the single entry 2 in the restarts.
  std::vector<E> elements;
  std::vector<std::size_t> restarts;  // the element count at each restart
  // Comparing the sizes first keeps the index in range for both logs. Comparing the restarts as
  // well tells apart two runs that handed out equal elements but restarted at different points
  // among them.
  bool same(const ListLog& o) const {
    if (restarts != o.restarts || elements.size() != o.elements.size()) return false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (!sameRecord(elements[i], o.elements[i])) return false;
    }
    return true;
  }
};

using account_service::Server;
using account_service::ServerResponse;

// Both list functions fill this from start to end, so that one comparison covers the final result,
// the kept record and the callbacks made along the way.
struct ListOutcome {
  DecodeResult result;
  bool usable = false;
  ServerResponse record;
  ListLog<Server> log;
};

ListOutcome currentList(const Pieces& pieces) {
  ListOutcome o;
  // The callbacks append to the log inside the outcome by reference, which is why the outcome is
  // declared before the decoder. Elements handed out before an error stay in the log and are
  // compared too.
  ListDecoder<ServerResponse, Server> decoder(
      &ServerResponse::Servers, [&](const Server& s) { o.log.elements.push_back(s); },
      [&] { o.log.restarts.push_back(o.log.elements.size()); });
  for (const std::string_view piece : pieces) decoder.feed(piece);
  o.result = decoder.finish();
  o.usable = decoder.usable();
  o.record = decoder.record();
  return o;
}

// The list decoder's parts around the earlier reader.
ListOutcome legacyList(const Pieces& pieces) {
  ListOutcome o;
  // The sink stores pointers to std::function objects, so both callbacks are named locals and not
  // temporaries. Each object here is pointed to by a later one: the callbacks by the sink, the
  // sink by the root, the root by the reader. Declaring them in this order keeps each alive as
  // long as its user.
  const std::function<void(const Server&)> each = [&](const Server& s) {
    o.log.elements.push_back(s);
  };
  const std::function<void()> restart = [&] { o.log.restarts.push_back(o.log.elements.size()); };
  detail::ElementSink<Server> sink;
  sink.each = &each;
  sink.restart = &restart;
  detail::ListRoot<ServerResponse, Server> root{ServerResponse{}, &ServerResponse::Servers, &sink};
  legacy::Reader reader{detail::Target{&root, &detail::listRootOps<ServerResponse, Server>}};
  for (const std::string_view piece : pieces) reader.feed(piece);
  o.result = reader.finish();
  // Usability is worked out here by hand, to be held against the decoder's own answer: the result
  // must be ok and the sink must have counted at least one element. An ok result with a count of 0
  // is not usable.
  o.usable = o.result.ok() && sink.count > 0;
  o.record = root.record;
  return o;
}

// ---- the texts

const std::vector<std::string> kKeys = {"id",
                                        "name",
                                        "role",
                                        "plan",
                                        "user",
                                        "tokens",
                                        "accessToken",
                                        "error",
                                        "message",
                                        "price",
                                        "speed_mbps",
                                        "email",
                                        "plan_status",
                                        "plan_expires_at",
                                        "max_devices",
                                        "remaining_days",
                                        "is_expired",
                                        "effective_status",
                                        "active_sessions_count",
                                        "plan_details",
                                        "count",
                                        "servers",
                                        "country",
                                        "city",
                                        "flag",
                                        "host",
                                        "endpoint",
                                        "base_ping_ms",
                                        "current_load",
                                        "status",
                                        "sessionId",
                                        "protocol",
                                        "clientVirtualIp",
                                        "assignedServer",
                                        "assignedPort",
                                        "encryption",
                                        "tunnelInterface",
                                        "connectedAt",
                                        "load",
                                        "online",
                                        "kind",
                                        "place",
                                        "since",
                                        "tags",
                                        "latitude",
                                        "home",
                                        "Name",
                                        "children",
                                        "value",
                                        "ID",
                                        "NAME",
                                        "Servers",
                                        "COUNTRY",
                                        "zzz",
                                        "",
                                        "\\u0069d",
                                        "na\\u006De",
                                        "\xC3\xA9t\xC3\xA9",
                                        "\\u212Aind"};

const std::vector<std::string> kStringParts = {"a",
                                               "in-mum-01",
                                               "online",
                                               "Zurich",
                                               " ",
                                               "2026-01-01",
                                               "2026-01-01T10:00:00Z",
                                               "1999",
                                               "\\u00e9",
                                               "\\uD83C\\uDDEE",
                                               "\\ud83c\\uddee\\ud83c\\uddf3",
                                               "\\uD83C",
                                               "\\uDC00",
                                               "\\uD83Cx",
                                               "\\uD83C\\n",
                                               "\\uD83C\\uD83C\\uDC00",
                                               "\\n",
                                               "\\\"",
                                               "\\/",
                                               "\\\\",
                                               "\\b\\f\\r\\t",
                                               "\\x",
                                               "\\u12G4",
                                               "\\u00",
                                               "\xC3\xA9",
                                               "\xF0\x9F\x87\xAE",
                                               "\xE2\x82\xAC",
                                               "\xFF",
                                               "\xC3",
                                               "\xE2\x82",
                                               "\xED\xA0\x80",
                                               "\xF4\x90\x80\x80",
                                               "\xF0\x90\x80",
                                               "\xC0\xAF",
                                               "\x01",
                                               "\t",
                                               std::string(1, '\0'),
                                               "\xEF\xBB\xBF",
                                               std::string(40, 'x'),
                                               "\\u0000",
                                               "\\uFFFF",
                                               "\\uDBFF\\uDFFF"};

// Valid and malformed spellings are mixed on purpose of coverage: 01, 1. and 1e break the grammar,
// while 9223372036854775808 is one past the largest signed 64-bit value and 1e400 is beyond a
// double, though both are well-formed JSON.
const std::vector<std::string> kNumbers = {"0",
                                           "-0",
                                           "12",
                                           "-7",
                                           "1.5",
                                           "1e5",
                                           "1E+2",
                                           "2.5e-3",
                                           "1e400",
                                           "-1e400",
                                           "1e-400",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "-9223372036854775808",
                                           "01",
                                           "1.",
                                           "-",
                                           "1e",
                                           "1.e3",
                                           "00",
                                           "1.5.3",
                                           "1e5e",
                                           "--1",
                                           "-01",
                                           "0.000",
                                           "1e-",
                                           "123456789012345678901234567890",
                                           "5",
                                           "42",
                                           "100",
                                           "0.5",
                                           "-0.0e0",
                                           "1E400",
                                           "1.7976931348623157e308",
                                           "4.9e-324"};

// Repeated entries are weights: three of the eight picks add nothing and two add a single space.
// Only the four white space characters of JSON occur, so these alone do not make a text malformed.
const std::vector<std::string> kSpaces = {"",  "",   "",        " ",
                                          " ", "\n", "\r\n\t ", "                    "};

// Fragments that mutate inserts at any position, even inside a string or a number. Most are cut
// short or unbalanced, so that the readers meet an error or an unexpected end in many states.
const std::vector<std::string> kTokens = {"\\u",
                                          "\\uD83C",
                                          "\xEF\xBB\xBF",
                                          "tru",
                                          "fals",
                                          "nul",
                                          "-",
                                          "1e",
                                          "\"",
                                          "\\",
                                          "{",
                                          "}",
                                          "[",
                                          "]",
                                          ",",
                                          ":",
                                          std::string(1, '\0'),
                                          "\xC3",
                                          "\xF0\x9F",
                                          "null",
                                          "true",
                                          "1.",
                                          "\x7F",
                                          "\x1F"};

// Makes the texts and the cuts from one generator, so a seed replays a whole run in the same
// build. Since next and randomPieces share its state, adding or dropping a single draw in either
// changes the texts that follow.
class Texts {
 public:
  explicit Texts(std::uint64_t seed) : rng_(seed) {}

  std::string next() {
    std::string text;
    if (chance(2)) text += pick(kSpaces);
    // The mark is added after the optional white space, so it may stand at the very start or
    // behind a space.
    if (chance(40)) text += "\xEF\xBB\xBF";
    if (chance(3)) {
      serverList(text);
    } else {
      value(text, 0);
    }
    if (chance(2)) text += pick(kSpaces);
    // Half of the texts are left unmutated, but these may still be malformed, since the string
    // parts and numbers include broken ones.
    if (chance(2)) mutate(text);
    return text;
  }

  // Cuts at random points, pieces of 1 to `longest` bytes.
  Pieces randomPieces(std::string_view text) {
    // The pieces are views into the caller's text, which must stay alive and unchanged while they
    // are used. An empty text gives no pieces, apart from the empty one that may be added below.
    Pieces pieces;
    const std::size_t longest = chance(2) ? 4 : 40;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t n = 1 + below(longest);
      // substr shortens the last piece to what is left. With 5 bytes and draws of 4 and 3, the
      // pieces have 4 and 1 bytes, and the position ends at 7, which stops the loop.
      pieces.push_back(text.substr(at, n));
      at += n;
    }
    // One time in four an empty piece goes in at any place, both ends included, since a feed of no
    // bytes must change nothing.
    if (chance(4)) pieces.insert(pieces.begin() + static_cast<long>(below(pieces.size() + 1)), "");
    return pieces;
  }

 private:
  // Gives 0 to n - 1. For n = 0 it returns 0 without a draw, which avoids a division by zero.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(std::size_t oneIn) { return below(oneIn) == 0; }
  const std::string& pick(const std::vector<std::string>& v) { return v[below(v.size())]; }

  // Joins 0 to `most` parts, the limit included, with no escaping. A part that holds a quote must
  // therefore carry its own backslash, or it would end the string early.
  void string(std::string& out, const std::vector<std::string>& parts, std::size_t most) {
    out += '"';
    const std::size_t n = below(most + 1);
    for (std::size_t i = 0; i < n; ++i) out += pick(parts);
    out += '"';
  }

  void key(std::string& out) {
    if (chance(8)) {
      string(out, kStringParts, 2);
    } else {
      out += '"';
      out += pick(kKeys);
      out += '"';
    }
  }

  void value(std::string& out, int depth) {
    // Past depth 6 only the first four cases can be drawn, none of which opens a container, so the
    // recursion ends. Starting from depth 0, at most seven containers are nested, at depths 0 to
    // 6.
    switch (below(depth > 6 ? 4 : 6)) {
      case 0:
        string(out, kStringParts, 4);
        break;
      case 1:
        out += pick(kNumbers);
        break;
      case 2:
        // Each word has an equal share: null takes one third, and true and false split the
        // remaining two thirds.
        out += chance(3) ? "null" : chance(2) ? "true" : "false";
        break;
      case 3:
        if (chance(3)) {
          out += pick(kNumbers);
        } else {
          string(out, kStringParts, 2);
        }
        break;
      case 4: {
        out += '{';
        const std::size_t n = below(6);
        for (std::size_t i = 0; i < n; ++i) {
          if (i > 0) out += ',';
          out += pick(kSpaces);
          // Keys are drawn independently, so one object can hold the same key twice, or two
          // spellings of it.
          key(out);
          out += pick(kSpaces);
          out += ':';
          out += pick(kSpaces);
          value(out, depth + 1);
          out += pick(kSpaces);
        }
        out += '}';
        break;
      }
      default: {
        out += '[';
        const std::size_t n = below(5);
        for (std::size_t i = 0; i < n; ++i) {
          if (i > 0) out += ", ";
          value(out, depth + 1);
        }
        out += ']';
        break;
      }
    }
  }

  // Writes a text shaped like the server list answer, so that many texts get deep into the list
  // decoder, which random values would seldom do. The count is a random number unrelated to the
  // number of elements, and may itself be malformed.
  void serverList(std::string& out) {
    out += "{\"count\": " + pick(kNumbers) + ", \"servers\": [";
    const std::size_t n = below(12);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      if (chance(10)) {
        // One element in ten is an arbitrary value and not necessarily an object. Starting at
        // depth 3 leaves room for at most four nested containers.
        value(out, 3);
        continue;
      }
      out += "{\"id\": ";
      string(out, kStringParts, 2);
      out += ", \"country\": \"India\", \"city\": ";
      string(out, kStringParts, 2);
      out += ", \"flag\": \"\\ud83c\\uddee\\ud83c\\uddf3\", \"host\": \"h.edge.example\"";
      out += ", \"base_ping_ms\": " + pick(kNumbers) + ", \"current_load\": " + pick(kNumbers);
      if (chance(3)) {
        out += ", ";
        // The extra key may repeat one of the fixed ones, such as city, with a value of another
        // type.
        key(out);
        out += ": ";
        value(out, 4);
      }
      out += ", \"status\": \"online\"}";
    }
    out += "]";
    // One list in five is followed by a second one under the same key, either null or holding one
    // empty object, so the readers must also agree on what a repeated list does to elements
    // already handed out.
    if (chance(5)) out += ", \"servers\": " + std::string(chance(2) ? "null" : "[{}]");
    out += "}";
  }

  // Makes one to three changes, each applied to the result of the one before. The position may
  // equal the size, which suits inserting and cutting; the cases that need an existing byte check
  // for it.
  void mutate(std::string& text) {
    const std::size_t n = 1 + below(3);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = below(text.size() + 1);
      switch (below(5)) {
        case 0:
          if (at < text.size()) text[at] = static_cast<char>(below(256));
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + below(3));
          break;
        case 2:
          text.insert(at, pick(kTokens));
          break;
        case 3:
          // Cuts the text off at the position; 0 leaves an empty text.
          text.resize(at);
          break;
        default:
          // Doubles up to 11 bytes in place. In [1,2], position 1 with a length of 2 gives
          // [1,1,2]. substr returns a copy, so the insertion does not read from the string it is
          // changing.
          if (at < text.size()) text.insert(at, text.substr(at, below(12)));
          break;
      }
    }
  }

  std::mt19937_64 rng_;
};

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The backslash is written in hex as well, so a \x in the output stands for a byte and is not
    // mistaken for text: a newline byte prints as \x0A, a backslash followed by n as \x5Cn.
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

[[noreturn]] void differ(std::string_view what, std::string_view how, std::string_view text,
                         const DecodeResult& current, const DecodeResult& earlier) {
  // A string_view need not end in a NUL, so its length is passed as the precision, which printf
  // expects as an int. The two result lines can be identical, when only the records or the list
  // logs differ.
  std::printf("DIFFERENCE (%.*s, %.*s) on text: %s\n  current: %d %d %s\n  earlier: %d %d %s\n",
              static_cast<int>(what.size()), what.data(), static_cast<int>(how.size()), how.data(),
              shown(text).c_str(), current.wellFormed, current.typesMatched, current.error.c_str(),
              earlier.wellFormed, earlier.typesMatched, earlier.error.c_str());
  std::exit(1);
}

// Takes the earlier reader's run over the whole text as the yardstick for each way of cutting it.
// The ways must come in the order whole, random, bytewise, because the labels go by index; the
// first two must be present, the third may be missing.
template <class R>
void compareRecord(std::string_view what, std::string_view text, const std::vector<Pieces>& ways) {
  R earlierRecord;
  const DecodeResult earlier = legacyDecode(ways[0], earlierRecord);
  for (std::size_t w = 0; w < ways.size(); ++w) {
    R currentRecord;
    const DecodeResult current = currentDecode(ways[w], currentRecord);
    const char* how = w == 0 ? "whole" : w == 1 ? "random pieces" : "byte by byte";
    if (!sameResult(current, earlier)) differ(what, how, text, current, earlier);
    // Records are compared for malformed texts too. There the earlier one stays as it was
    // constructed, so the current decoder must not leave a half-filled record behind.
    if (!sameRecord(currentRecord, earlierRecord)) differ(what, how, text, current, earlier);
  }
  // The earlier reader in the same random pieces, against itself whole.
  R pieceRecord;
  // Shows that the yardstick itself does not depend on the cuts. In a report from here, the line
  // marked current holds the earlier reader's run in pieces.
  const DecodeResult inPieces = legacyDecode(ways[1], pieceRecord);
  if (!sameResult(inPieces, earlier) || !sameRecord(pieceRecord, earlierRecord)) {
    differ(what, "the earlier reader in pieces", text, inPieces, earlier);
  }
}

void compareList(std::string_view text, const std::vector<Pieces>& ways) {
  const ListOutcome earlier = legacyList(ways[0]);
  for (std::size_t w = 0; w < ways.size(); ++w) {
    const ListOutcome current = currentList(ways[w]);
    const char* how = w == 0 ? "whole" : w == 1 ? "random pieces" : "byte by byte";
    // The log is compared even when the text is malformed, so both sides must have handed out the
    // same elements before the error.
    if (!sameResult(current.result, earlier.result) || current.usable != earlier.usable ||
        !sameRecord(current.record, earlier.record) || !current.log.same(earlier.log)) {
      differ("server list", how, text, current.result, earlier.result);
    }
  }
}

}  // namespace
}  // namespace tovran::json

int main(int argc, char** argv) {
  using namespace tovran;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COUNT [SEED]\n", argv[0]);
    // Status 2 keeps a wrong call apart from a difference found, which ends with 1.
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  json::Texts texts(seed);
  std::uint64_t bytes = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string text = texts.next();
    bytes += text.size();
    // All pieces are views into the text above, which lives until the end of this round. For an
    // empty text the first way is one empty piece, while the bytewise way has no pieces, so finish
    // is then called without any feed.
    std::vector<json::Pieces> ways = {{text}, texts.randomPieces(text)};
    // Longer texts skip the bytewise way, which costs one feed per byte; the comparisons go by the
    // number of ways and accept two or three.
    if (text.size() <= 3000) {
      json::Pieces bytewise;
      for (std::size_t at = 0; at < text.size(); ++at)
        bytewise.push_back(std::string_view(text).substr(at, 1));
      ways.push_back(bytewise);
    }
    // Each text is read into one target only, chosen in turn: text 13 goes to case 2. A run needs
    // at least 11 texts to reach every target, and a new case needs a larger modulus.
    switch (i % 11) {
      case 0:
        json::compareRecord<account_service::LoginResponse>("LoginResponse", text, ways);
        break;
      case 1:
        json::compareRecord<account_service::UserProfileResponse>("UserProfileResponse", text,
                                                                  ways);
        break;
      case 2:
        json::compareRecord<account_service::ServerResponse>("ServerResponse", text, ways);
        break;
      case 3:
        json::compareRecord<account_service::SessionResponse>("SessionResponse", text, ways);
        break;
      case 4:
        json::compareRecord<account_service::DenialResponse>("DenialResponse", text, ways);
        break;
      case 5:
        json::compareRecord<json::testing::Server>("test Server", text, ways);
        break;
      case 6:
        json::compareRecord<json::testing::Catalog>("test Catalog", text, ways);
        break;
      case 7:
        json::compareRecord<json::testing::Twins>("test Twins", text, ways);
        break;
      case 8:
        json::compareRecord<json::testing::Node>("test Node", text, ways);
        break;
      case 9:
        json::compareRecord<json::testing::Text>("test Text", text, ways);
        break;
      default:
        json::compareList(text, ways);
        break;
    }
  }
  // Reached only if no text differed, since differ ends the process. The casts match %llu on
  // platforms where the 64-bit type is unsigned long.
  std::printf("%llu texts (%llu bytes), seed %llu: no difference\n",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(seed));
  return 0;
}
