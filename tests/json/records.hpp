// Small record types for the reader's tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/binding.hpp"

namespace tovran::json::testing {

// A custom string type: a four-digit year.
struct Year {
  int value = 0;
  // Piecewise reading is checked by comparing whole records, so a member left out of the
  // comparison could differ unnoticed.
  bool operator==(const Year&) const = default;
};

// Accepts exactly four ASCII digits, so the value stays within 0 to 9999: "2024" builds up as 2,
// 20, 202, 2024. Leading zeros pass, and "0099" gives 99.
inline bool decodeJsonString(std::string_view text, Year& out) {
  if (text.size() != 4) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Written only once all the digits have passed, so a refused text leaves `out` as it was.
  out.value = v;
  return true;
}

struct Place {
  std::string country{};
  double latitude = 0;
  bool operator==(const Place&) const = default;
};

// The pointer is never read; its type alone selects the overload, so the fields can be listed
// without a record at hand.
constexpr auto jsonFields(const Place*) {
  return std::make_tuple(field("country", &Place::country), field("latitude", &Place::latitude));
}

struct Server {
  std::string id{};
  std::string name{};
  std::int64_t ping = 0;
  double load = 0;
  bool online = false;
  std::string kind{};
  Place place{};
  Year since{};
  std::vector<std::string> tags{};
  bool operator==(const Server&) const = default;
};

// Keys need not match member names: `ping` is read from "base_ping_ms".
constexpr auto jsonFields(const Server*) {
  return std::make_tuple(
      field("id", &Server::id), field("name", &Server::name), field("base_ping_ms", &Server::ping),
      field("load", &Server::load), field("online", &Server::online), field("kind", &Server::kind),
      field("place", &Server::place), field("since", &Server::since), field("tags", &Server::tags));
}

struct Catalog {
  std::int64_t count = 0;
  std::vector<Server> servers{};
  Place home{};
  bool operator==(const Catalog&) const = default;
};

constexpr auto jsonFields(const Catalog*) {
  return std::make_tuple(field("count", &Catalog::count), field("servers", &Catalog::servers),
                         field("home", &Catalog::home));
}

// Two keys equal under case folding: an exact match must win.
struct Twins {
  std::string lower{};
  std::string upper{};
  bool operator==(const Twins&) const = default;
};

// "name" belongs to `lower` and "Name" to `upper`; swapping them would turn the exact-match check
// around.
constexpr auto jsonFields(const Twins*) {
  return std::make_tuple(field("name", &Twins::lower), field("Name", &Twins::upper));
}

// A record holding a list of itself.
struct Node {
  std::string id{};
  // Node is still incomplete here, which std::vector allows for its element type as long as the
  // type is complete before the vector's members are used.
  std::vector<Node> children{};
  bool operator==(const Node&) const = default;
};

constexpr auto jsonFields(const Node*) {
  return std::make_tuple(field("id", &Node::id), field("children", &Node::children));
}

// Any text, for the string tests.
struct Text {
  std::string value{};
  bool operator==(const Text&) const = default;
};

constexpr auto jsonFields(const Text*) {
  return std::make_tuple(field("value", &Text::value));
}

// Readable failure output.
void PrintTo(const Place& p, std::ostream* os);
// GoogleTest finds these by argument-dependent lookup, so they have to stay in the namespace of
// the records.
void PrintTo(const Server& s, std::ostream* os);
void PrintTo(const Catalog& c, std::ostream* os);
void PrintTo(const Node& n, std::ostream* os);

}  // namespace tovran::json::testing
