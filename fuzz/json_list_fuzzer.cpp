// The list reader (json::ListReader) against the full decode, which
// stays the meaning of a body. The first input byte picks the record type
// (even: the server list; odd: a record with members of every kind), the
// rest is the body.
//
// Properties, for any body:
//  - the reader gives the result decode gives (well-formed, types
//    matched, the same error text), never throws;
//  - it is usable exactly when decode succeeds and leaves a non-empty list;
//  - an unusable body hands out no element; a usable one hands out, in
//    order, exactly the elements decode keeps, member by member, and the
//    same ones again on a second pass;
//  - the record's other members are those decode fills.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "account_service/replies.hpp"
#include "json/binding.hpp"
#include "json/list_reader.hpp"
#include "property.hpp"
#include "record_walk.hpp"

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

template <class R, class E>
void checkList(std::string_view text, std::vector<E> R::*list, std::string_view typeName) {
  const auto context = [&] { return std::string(typeName) + " from " + printable(text); };
  try {
    R full{};
    const json::DecodeResult expected = json::decode(text, full);
    json::ListReader<R, E> reader(text, list);
    const json::DecodeResult& got = reader.result();
    require(got.wellFormed == expected.wellFormed && got.typesMatched == expected.typesMatched &&
                got.error == expected.error,
            "the reader's result is decode's", [&] {
              return context() + "\ndecode: " + printable(expected.error) +
                     "\nreader: " + printable(got.error);
            });
    const std::vector<E>& elements = full.*list;
    require(reader.usable() == (expected.ok() && !elements.empty()),
            "usable exactly when decode succeeds with a non-empty list", context);
    if (expected.wellFormed) {
      require(reader.size() == elements.size(), "the reader counts decode's elements", context);
    }

    for (int pass = 0; pass < 2; ++pass) {
      std::size_t n = 0;
      reader.forEach([&](const E& e) {
        require(n < elements.size() && sameValue(e, elements[n]),
                "each element handed out is decode's, in order",
                [&] { return context() + "\nelement " + std::to_string(n); });
        ++n;
      });
      require(n == (reader.usable() ? elements.size() : 0),
              "every element of a usable body is handed out, none of an unusable one",
              [&] { return context() + "\nhanded out " + std::to_string(n); });
    }

    // One reading: what was handed out since the last restart is the
    // final list, and the verdict is the same.
    std::vector<E> held;
    json::ListReader<R, E> once(
        text, list, [&](const E& e) { held.push_back(e); }, [&] { held.clear(); });
    require(once.usable() == reader.usable() && once.size() == reader.size(),
            "one reading decides as two do", context);
    if (once.usable()) {
      require(held.size() == elements.size(), "one reading holds the final list's elements",
              [&] { return context() + "\nheld " + std::to_string(held.size()); });
      for (std::size_t i = 0; i < held.size() && i < elements.size(); ++i) {
        require(sameValue(held[i], elements[i]), "each held element is decode's, in order",
                [&] { return context() + "\nelement " + std::to_string(i); });
      }
    }

    if (expected.wellFormed) {
      R rest = full;
      (rest.*list).clear();
      require(sameValue(reader.record(), rest), "the other members are decode's", context);
    }
  } catch (const std::exception& e) {
    violated("the list reader does not throw", context() + "\n" + e.what());
  } catch (...) {
    violated("the list reader does not throw", context());
  }
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovran;
  using namespace tovran::account_service;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    fuzz::checkList(body, &ServerResponse::Servers, "ServerResponse");
  } else {
    fuzz::checkList(body, &fuzz::Catalog::servers, "Catalog");
  }
  return 0;
}
