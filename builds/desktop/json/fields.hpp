// The vocabulary of field binding: how a record names its members
// (`json::field`, `jsonFields`), what a reading reports (`DecodeResult`),
// and the type-erased operations the reader uses to fill a member
// (`detail::TypeOps`, `detail::Target`). binding.hpp has the rules a body
// is read by.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/text.hpp"

namespace tovran::json {

template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, member};
}

struct DecodeResult {
  // The text is one well-formed JSON value, with optional white space around.
  bool wellFormed = false;
  // Every bound member had the right JSON type.
  bool typesMatched = false;
  // What went wrong, for callers that report it.
  std::string error;
  bool ok() const { return wellFormed && typesMatched; }
};

// The greatest nesting of arrays and objects a body may have.
inline constexpr std::size_t kMaxNesting = 10000;

namespace detail {

// The roads a reading takes: with its shortcuts (a key matched where it
// is expected, a value stored straight into its member, a short integer
// read with its value, a whole UTF-8 sequence checked in one step), or
// only the plain roads that each shortcut must agree with, for the checks
// that compare the two.
enum class Roads : std::uint8_t { Shortcuts, Plain };

template <class T>
concept Record = requires {
  jsonFields(static_cast<const T*>(nullptr));
};

template <class T>
concept CustomString = requires(std::string_view text, T& out) {
  { decodeJsonString(text, out) } -> std::convertible_to<bool>;
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

enum class Kind : unsigned char { String, Integer, Number, Boolean, Record, List, Custom };

struct TypeOps;

// A member to fill: its address and how to fill it.
struct Target {
  void* object = nullptr;
  const TypeOps* ops = nullptr;
};

// A record's fields as data, so that the key expected next can be matched
// in line: each field's key, where its member is in the record, and how to
// fill it.
struct FieldTable {
  const std::string_view* keys;
  const std::size_t* offsets;
  const TypeOps* const* ops;
  std::size_t count;
  // Every key is printable ASCII other than a quote and a backslash: a
  // key of the text with the same bytes, then a quote, has the same text.
  bool plainKeys;
};

// What the reader needs to know about one member type, without templates.
struct TypeOps {
  Kind kind;
  const char* expects;  // for error texts: "a string", "an integer", ...
  // String, Custom: the decoded text; Integer, Number: the number as written.
  // False when the text does not fit; the member is then unchanged.
  bool (*fromText)(void* object, std::string_view text);
  void (*fromBool)(void* object, bool value);
  // Record: the member bound to `key`, and the field's own key. `hint` is
  // where the search starts, kept by the caller from one key of a record
  // to the next: keys mostly come in the order of the fields.
  bool (*member)(void* record, std::string_view key, Target& out, std::string_view& fieldKey,
                 std::size_t& hint);
  // Record, optional: its fields as data, for the key at the hint, which
  // member() then finds the same. Null where member() binds otherwise or
  // a key names two fields.
  const FieldTable* (*fieldTable)();
  // List: appends a default element and returns it; empties the list.
  void* (*append)(void* list);
  void (*clear)(void* list);
  // List, optional: called when the element last appended has been read
  // whole. Null for std::vector.
  void (*elementDone)(void* list);
  const TypeOps* element;
};

bool parseInt64(std::string_view number, std::int64_t& out);
bool parseDouble(std::string_view number, double& out);

template <class T>
constexpr TypeOps makeOps();

template <class T>
inline constexpr TypeOps typeOps = makeOps<T>();

template <class R, class T>
void bindField(R& record, const Field<R, T>& f, Target& out, std::string_view& fieldKey) {
  out = Target{&(record.*f.member), &typeOps<T>};
  fieldKey = f.key;
}

// Equality of two keys, inline, eight bytes at a time (four for shorter
// keys, whose first and last four bytes overlap): keys are short and most
// compared differ in length.
inline bool sameKey(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* const x = a.data();
  const char* const y = b.data();
  auto same = [&](std::size_t at, auto word) {
    decltype(word) u, v;
    std::memcpy(&u, x + at, sizeof u);
    std::memcpy(&v, y + at, sizeof v);
    return u == v;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (!same(i, std::uint64_t{})) return false;
    }
    return same(n - 8, std::uint64_t{});
  }
  if (n >= 4) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

template <class R>
constexpr auto fieldKeys() {
  return std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
      jsonFields(static_cast<const R*>(nullptr)));
}

template <class R>
constexpr bool uniqueKeys() {
  constexpr auto keys = fieldKeys<R>();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i] == keys[j]) return false;
    }
  }
  return true;
}

template <class R, std::size_t... I>
void bindIndex(R& record, std::size_t index, Target& out, std::string_view& fieldKey,
               std::index_sequence<I...>) {
  static constexpr auto fields = jsonFields(static_cast<const R*>(nullptr));
  static_cast<void>(
      ((index == I && (bindField(record, std::get<I>(fields), out, fieldKey), true)) || ...));
}

// The first field whose key is `key`; failing that, the first whose key
// is equal under simple case folding.
template <class R>
bool findMember(void* object, std::string_view key, Target& out, std::string_view& fieldKey,
                std::size_t& hint) {
  static constexpr auto keys = fieldKeys<R>();
  constexpr std::size_t n = keys.size();
  // With repeated field keys only the first may match, so the hint is
  // only a shortcut when every key is unique.
  constexpr bool kUnique = uniqueKeys<R>();
  std::size_t index = n;
  if (kUnique && hint < n && sameKey(keys[hint], key)) {
    index = hint;
  } else {
    for (std::size_t i = 0; i < n && index == n; ++i) {
      if (sameKey(keys[i], key)) index = i;
    }
    for (std::size_t i = 0; i < n && index == n; ++i) {
      if (text::equalFold(keys[i], key)) index = i;
    }
    if (index == n) return false;
  }
  hint = index + 1;
  bindIndex(*static_cast<R*>(object), index, out, fieldKey,
            std::make_index_sequence<
                std::tuple_size_v<decltype(jsonFields(static_cast<const R*>(nullptr)))>>());
  return true;
}

template <std::size_t N>
constexpr bool plainKeys(const std::array<std::string_view, N>& keys) {
  for (const std::string_view key : keys) {
    for (const char c : key) {
      if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
  }
  return true;
}

template <class R>
const FieldTable* recordFieldTable() {
  static constexpr auto fields = jsonFields(static_cast<const R*>(nullptr));
  static constexpr auto keys = fieldKeys<R>();
  constexpr std::size_t n = keys.size();
  struct Places {
    std::array<std::size_t, n> offsets;
    std::array<const TypeOps*, n> ops;
  };
  static const Places places = [] {
    // Where each member is, measured on a record of the type.
    static const R sample{};
    Places p{};
    const auto* const base = reinterpret_cast<const char*>(&sample);
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          ((p.offsets[i] =
                static_cast<std::size_t>(reinterpret_cast<const char*>(&(sample.*f.member)) - base),
            p.ops[i] = &typeOps<std::remove_cvref_t<decltype(sample.*f.member)>>, ++i),
           ...);
        },
        fields);
    return p;
  }();
  // Points into `places` itself, never into a copy of it.
  static const FieldTable table{keys.data(), places.offsets.data(), places.ops.data(), n,
                                plainKeys(keys)};
  return &table;
}

template <class T>
inline constexpr bool kUnsupported = false;

template <class T>
constexpr TypeOps makeOps() {
  TypeOps ops{};
  if constexpr (std::is_same_v<T, std::string>) {
    ops.kind = Kind::String;
    ops.expects = "a string";
    ops.fromText = [](void* o, std::string_view t) {
      static_cast<std::string*>(o)->assign(t);
      return true;
    };
  } else if constexpr (CustomString<T>) {
    static_assert(std::is_default_constructible_v<T> && std::is_move_assignable_v<T>);
    ops.kind = Kind::Custom;
    ops.expects = "a string of the right form";
    ops.fromText = [](void* o, std::string_view t) {
      T value{};
      if (!decodeJsonString(t, value)) return false;
      *static_cast<T*>(o) = std::move(value);
      return true;
    };
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    ops.kind = Kind::Integer;
    ops.expects = "a 64-bit integer";
    ops.fromText = [](void* o, std::string_view t) {
      return parseInt64(t, *static_cast<std::int64_t*>(o));
    };
  } else if constexpr (std::is_same_v<T, double>) {
    ops.kind = Kind::Number;
    ops.expects = "a finite number";
    ops.fromText = [](void* o, std::string_view t) {
      return parseDouble(t, *static_cast<double*>(o));
    };
  } else if constexpr (std::is_same_v<T, bool>) {
    ops.kind = Kind::Boolean;
    ops.expects = "a boolean";
    ops.fromBool = [](void* o, bool v) { *static_cast<bool*>(o) = v; };
  } else if constexpr (IsVector<T>::value) {
    using Element = typename T::value_type;
    ops.kind = Kind::List;
    ops.expects = "a list";
    ops.append = [](void* o) -> void* { return &static_cast<T*>(o)->emplace_back(); };
    ops.clear = [](void* o) { static_cast<T*>(o)->clear(); };
    ops.element = &typeOps<Element>;
  } else if constexpr (Record<T>) {
    ops.kind = Kind::Record;
    ops.expects = "an object";
    ops.member = &findMember<T>;
    if constexpr (uniqueKeys<T>()) ops.fieldTable = &recordFieldTable<T>;
  } else {
    static_assert(kUnsupported<T>, "this member type cannot be read from JSON");
  }
  return ops;
}

}  // namespace detail

}  // namespace tovran::json
