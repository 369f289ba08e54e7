// Generic walks over JSON-bound records, driven by their jsonFields: field-
// by-field equality, the string members with their paths, a non-default
// filling and JSON text written back from a record's values.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/writer.hpp"
#include "session/rfc3339.hpp"

namespace tovran::fuzz {

template <class T>
concept BoundRecord = requires {
  jsonFields(static_cast<const T*>(nullptr));
};

template <class T>
struct IsList : std::false_type {};
template <class T, class A>
struct IsList<std::vector<T, A>> : std::true_type {};

template <class T>
inline constexpr bool kUnhandled = false;

// Calls f(key, member) for each bound member of `record`.
template <class R, class F>
void forEachField(R& record, F&& f) {
  std::apply([&](const auto&... field) { (f(field.key, record.*(field.member)), ...); },
             jsonFields(static_cast<const std::remove_const_t<R>*>(nullptr)));
}

// Equal member by member; doubles must match bit for bit in sign too.
template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, double>) {
    return a == b && std::signbit(a) == std::signbit(b);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t> ||
                       std::is_same_v<T, bool> || std::is_same_v<T, Timestamp>) {
    return a == b;
  } else if constexpr (IsList<T>::value) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameValue(a[i], b[i])) return false;
    }
    return true;
  } else if constexpr (BoundRecord<T>) {
    bool same = true;
    std::apply(
        [&](const auto&... field) {
          ((same = same && sameValue(a.*(field.member), b.*(field.member))), ...);
        },
        jsonFields(static_cast<const T*>(nullptr)));
    return same;
  } else {
    static_assert(kUnhandled<T>, "no comparison for this member type");
  }
}

// Calls f(path, text) for every std::string member, nested ones included.
template <class T, class F>
void forEachString(const T& value, const std::string& path, F&& f) {
  if constexpr (std::is_same_v<T, std::string>) {
    f(path, value);
  } else if constexpr (IsList<T>::value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      forEachString(value[i], path + "[" + std::to_string(i) + "]", f);
    }
  } else if constexpr (BoundRecord<T>) {
    forEachField(value, [&](std::string_view key, const auto& member) {
      forEachString(member, path.empty() ? std::string(key) : path + "." + std::string(key), f);
    });
  }
}

// Gives every member a value unlike its default (lists get one element).
template <class T>
void fillNonDefault(T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = "left over";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    value = -7;
  } else if constexpr (std::is_same_v<T, double>) {
    value = -7.5;
  } else if constexpr (std::is_same_v<T, bool>) {
    value = true;
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    value = Timestamp{1999, 12, 31, 23, 59, 58, 5, -3600};
  } else if constexpr (IsList<T>::value) {
    value.clear();
    fillNonDefault(value.emplace_back());
  } else if constexpr (BoundRecord<T>) {
    forEachField(value, [](std::string_view, auto& member) { fillNonDefault(member); });
  } else {
    static_assert(kUnhandled<T>, "no filling for this member type");
  }
}

// Appends `value` as JSON: strings through json::quote, doubles in their
// shortest round-trip form, timestamps as RFC 3339 strings. False when a
// value has no JSON form (a timestamp formatRfc3339 refuses).
template <class T>
bool appendJson(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    out += json::quote(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<T, double>) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), r.ptr);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    const std::optional<std::string> text = formatRfc3339(value);
    if (!text) return false;
    out += json::quote(*text);
  } else if constexpr (IsList<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      if (!appendJson(out, value[i])) return false;
    }
    out += ']';
  } else if constexpr (BoundRecord<T>) {
    bool ok = true;
    bool first = true;
    out += '{';
    forEachField(value, [&](std::string_view key, const auto& member) {
      if (!first) out += ',';
      first = false;
      out += json::quote(key);
      out += ':';
      ok = ok && appendJson(out, member);
    });
    out += '}';
    return ok;
  } else {
    static_assert(kUnhandled<T>, "no JSON form for this member type");
  }
  return true;
}

}  // namespace tovran::fuzz
