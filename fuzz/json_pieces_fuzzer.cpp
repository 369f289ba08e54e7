// The reader fed in pieces: an answer or a session file read whole and
// cut into pieces at random must give the same result and the same
// values. The first input byte picks the record type ('0': the server
// list, '1': a list of records with members of every kind, both through
// the list decoder; '2' to '5': the sign-in, profile, tunnel session and
// denial answers, '6': the session file, through json::Decoder; other
// bytes count on from '6' round to '0'); the second picks the cuts ('0':
// none, '1': every byte, '2': short runs, '3': long runs, other bytes by
// their value modulo 4, the runs' lengths drawn from it); the rest is the
// text.
//
// Properties, for any text and any cuts:
//  - the same DecodeResult as the text read whole in one piece (error
//    text included), never an exception;
//  - read whole by the plain roads alone (no shortcut taken), the same
//    result, record, elements and restarts as with the shortcuts;
//  - once feed() says the reading has stopped, it says so for every later
//    piece, and the text is malformed;
//  - json::Decoder gives the same record; the session file loads (or
//    fails with the same text) as decodeSession of the whole text;
//  - the list decoder hands out the same elements and restarts in the
//    same order, decides usable() the same, and leaves the same record;
//    the elements handed out since the last restart are those that
//    json::decode keeps in the list, in order, and usable() holds exactly
//    when decode succeeds with a non-empty list.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "account_service/replies.hpp"
#include "json/binding.hpp"
#include "json/list_decoder.hpp"
#include "property.hpp"
#include "record_walk.hpp"
#include "session/session.hpp"

namespace tovran::fuzz {
namespace {

// Members of every kind the binder knows, with defaults that are not
// empty, so that an element that kept something of the one before shows.
struct Place {
  std::string country = "ZZ";
  double latitude = 0.5;
};

constexpr auto jsonFields(const Place*) {
  return std::make_tuple(json::field("country", &Place::country),
                         json::field("latitude", &Place::latitude));
}

struct Item {
  std::string id{};
  std::string name = "unnamed";
  std::int64_t port = 51820;
  double load = 0;
  bool online = true;
  Place place{};
  std::vector<std::string> tags{"default"};
  std::vector<Place> places{};
};

constexpr auto jsonFields(const Item*) {
  return std::make_tuple(json::field("id", &Item::id), json::field("name", &Item::name),
                         json::field("Name", &Item::name), json::field("port", &Item::port),
                         json::field("load", &Item::load), json::field("online", &Item::online),
                         json::field("place", &Item::place), json::field("tags", &Item::tags),
                         json::field("places", &Item::places));
}

struct Catalog {
  std::int64_t count = 0;
  std::vector<Item> servers{};
  Place home{};
};

constexpr auto jsonFields(const Catalog*) {
  return std::make_tuple(json::field("count", &Catalog::count),
                         json::field("servers", &Catalog::servers),
                         json::field("home", &Catalog::home));
}

// Where the text is cut: the second input byte seeds the choice among
// one piece, single bytes, and runs of random length.
std::vector<std::size_t> makeCuts(std::string_view text, std::uint8_t seed) {
  std::vector<std::size_t> cuts;
  std::minstd_rand random(seed + 1u);
  const unsigned style = seed % 4;
  if (style == 0) return cuts;
  std::size_t at = 0;
  for (;;) {
    at += style == 1 ? 1 : 1 + random() % (style == 2 ? 8 : 512);
    if (at >= text.size()) return cuts;
    cuts.push_back(at);
  }
}

// Feeds the pieces of `text` to `feed` (which returns feed()'s verdict)
// and checks that a stop is final.
template <class F>
void feedPieces(std::string_view text, const std::vector<std::size_t>& cuts, F&& feed,
                const std::string& context) {
  bool stopped = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    const bool goesOn = feed(text.substr(at, to - at));
    require(!(stopped && goesOn), "after a stop, every later piece is refused",
            [&] { return context; });
    stopped = stopped || !goesOn;
    at = to;
  }
}

bool sameResult(const json::DecodeResult& a, const json::DecodeResult& b) {
  return a.wellFormed == b.wellFormed && a.typesMatched == b.typesMatched && a.error == b.error;
}

std::string describeCuts(const std::vector<std::size_t>& cuts) {
  std::string out = "cuts:";
  for (std::size_t i = 0; i < cuts.size() && i < 64; ++i) out += " " + std::to_string(cuts[i]);
  if (cuts.size() > 64) out += " ...";
  return out;
}

template <class R>
void checkRecord(std::string_view text, const std::vector<std::size_t>& cuts,
                 std::string_view typeName) {
  const std::string context =
      std::string(typeName) + " from " + printable(text) + "\n" + describeCuts(cuts);
  R whole{};
  const json::DecodeResult expected = json::decode(text, whole);
  json::Decoder<R> decoder;
  feedPieces(
      text, cuts, [&](std::string_view piece) { return decoder.feed(piece); }, context);
  R pieces{};
  const json::DecodeResult got = decoder.finish(pieces);
  json::Decoder<R> plainDecoder(json::detail::Roads::Plain);
  plainDecoder.feed(text);
  R plain{};
  const json::DecodeResult plainResult = plainDecoder.finish(plain);
  require(sameResult(plainResult, expected) && sameValue(plain, whole),
          "by the plain roads, the result and record of the shortcuts", [&] {
            return context + "\nshortcuts: " + printable(expected.error) +
                   "\nplain: " + printable(plainResult.error);
          });
  require(sameResult(got, expected), "in pieces, the result of the whole text", [&] {
    return context + "\nwhole: " + printable(expected.error) + "\npieces: " + printable(got.error);
  });
  require(sameValue(pieces, whole), "in pieces, the record of the whole text",
          [&] { return context; });
}

void checkSession(std::string_view text, const std::vector<std::size_t>& cuts) {
  const std::string context = "session file " + printable(text) + "\n" + describeCuts(cuts);
  const Result<LocalSession> whole = decodeSession(text);
  json::Decoder<LocalSession> decoder;
  feedPieces(
      text, cuts, [&](std::string_view piece) { return decoder.feed(piece); }, context);
  LocalSession pieces{};
  const json::DecodeResult got = decoder.finish(pieces);
  require(got.ok() == whole.ok(), "in pieces, a session exactly when the whole text loads",
          [&] { return context + "\npieces: " + printable(got.error); });
  if (whole.ok()) {
    require(sameValue(pieces, whole.value()), "in pieces, the session of the whole text",
            [&] { return context; });
  } else {
    require(got.error == whole.error(), "in pieces, the failure of the whole text", [&] {
      return context + "\nwhole: " + printable(whole.error()) + "\npieces: " + printable(got.error);
    });
  }
}

// What a list decoder did: the elements and restarts in order (a restart
// is an empty optional), its result, its decision and its record.
template <class R, class E>
struct ListReading {
  std::vector<std::optional<E>> events;
  json::DecodeResult result;
  bool usable = false;
  R record{};
};

template <class R, class E>
ListReading<R, E> readList(std::string_view text, std::vector<E> R::*list,
                           const std::vector<std::size_t>& cuts, const std::string& context,
                           json::detail::Roads roads = json::detail::Roads::Shortcuts) {
  ListReading<R, E> reading;
  json::ListDecoder<R, E> decoder(
      list, [&](const E& e) { reading.events.emplace_back(e); },
      [&] { reading.events.emplace_back(); }, roads);
  feedPieces(
      text, cuts, [&](std::string_view piece) { return decoder.feed(piece); }, context);
  reading.result = decoder.finish();
  reading.usable = decoder.usable();
  reading.record = decoder.record();
  return reading;
}

template <class R, class E>
void checkList(std::string_view text, const std::vector<std::size_t>& cuts, std::vector<E> R::*list,
               std::string_view typeName) {
  const std::string context =
      std::string(typeName) + " from " + printable(text) + "\n" + describeCuts(cuts);
  R full{};
  const json::DecodeResult expected = json::decode(text, full);
  const ListReading<R, E> whole = readList(text, list, {}, context);
  require(sameResult(whole.result, expected), "the list decoder's result is decode's", [&] {
    return context + "\ndecode: " + printable(expected.error) +
           "\nlist decoder: " + printable(whole.result.error);
  });
  const std::vector<E>& elements = full.*list;
  require(whole.usable == (expected.ok() && !elements.empty()),
          "usable exactly when decode succeeds with a non-empty list", [&] { return context; });
  if (expected.wellFormed) {
    std::size_t last = 0;  // the events after the last restart
    for (std::size_t i = 0; i < whole.events.size(); ++i) {
      if (!whole.events[i]) last = i + 1;
    }
    require(whole.events.size() - last == elements.size(),
            "the elements handed out since the last restart are decode's list",
            [&] { return context; });
    for (std::size_t i = 0; i < elements.size(); ++i) {
      require(sameValue(*whole.events[last + i], elements[i]),
              "each element handed out since the last restart is decode's, in order",
              [&] { return context + "\nelement " + std::to_string(i); });
    }
    R rest = full;
    (rest.*list).clear();
    require(sameValue(whole.record, rest), "the other members are decode's",
            [&] { return context; });
  }

  const ListReading<R, E> plain = readList(text, list, {}, context, json::detail::Roads::Plain);
  require(sameResult(plain.result, whole.result) && plain.usable == whole.usable &&
              plain.events.size() == whole.events.size() && sameValue(plain.record, whole.record),
          "by the plain roads, the list decoder decides and reads as with the shortcuts",
          [&] { return context; });
  for (std::size_t i = 0; i < plain.events.size(); ++i) {
    require(plain.events[i].has_value() == whole.events[i].has_value() &&
                (!plain.events[i] || sameValue(*plain.events[i], *whole.events[i])),
            "by the plain roads, the same elements and restarts in the same order",
            [&] { return context + "\nevent " + std::to_string(i); });
  }

  const ListReading<R, E> pieces = readList(text, list, cuts, context);
  require(sameResult(pieces.result, whole.result) && pieces.usable == whole.usable,
          "in pieces, the list decoder decides as on the whole text", [&] { return context; });
  require(pieces.events.size() == whole.events.size(),
          "in pieces, as many elements and restarts as on the whole text", [&] { return context; });
  for (std::size_t i = 0; i < pieces.events.size(); ++i) {
    require(pieces.events[i].has_value() == whole.events[i].has_value() &&
                (!pieces.events[i] || sameValue(*pieces.events[i], *whole.events[i])),
            "in pieces, the same elements and restarts in the same order",
            [&] { return context + "\nevent " + std::to_string(i); });
  }
  require(sameValue(pieces.record, whole.record), "in pieces, the same record",
          [&] { return context; });
}

template <class F>
void noThrow(F&& check) {
  try {
    check();
  } catch (const std::exception& e) {
    violated("reading in pieces does not throw", e.what());
  } catch (...) {
    violated("reading in pieces does not throw", "a non-standard exception");
  }
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovran;
  using namespace tovran::account_service;
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::vector<std::size_t> cuts = fuzz::makeCuts(text, data[1]);
  fuzz::noThrow([&] {
    switch (static_cast<std::uint8_t>(data[0] - '0') % 7) {
      case 0:
        fuzz::checkList(text, cuts, &ServerResponse::Servers, "ServerResponse");
        break;
      case 1:
        fuzz::checkList(text, cuts, &fuzz::Catalog::servers, "Catalog");
        break;
      case 2:
        fuzz::checkRecord<LoginResponse>(text, cuts, "LoginResponse");
        break;
      case 3:
        fuzz::checkRecord<UserProfileResponse>(text, cuts, "UserProfileResponse");
        break;
      case 4:
        fuzz::checkRecord<SessionResponse>(text, cuts, "SessionResponse");
        break;
      case 5:
        fuzz::checkRecord<DenialResponse>(text, cuts, "DenialResponse");
        break;
      default:
        fuzz::checkSession(text, cuts);
        break;
    }
  });
  return 0;
}
