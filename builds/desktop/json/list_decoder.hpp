// Reading a record with one long list member while its text arrives,
// without keeping a record per element: for answers whose list may be
// long.
//
//   json::ListDecoder<ServerResponse, Server> servers(
//       &ServerResponse::Servers,
//       [&](const Server& s) { ...render one row, held back... },
//       [&] { ...drop the rows held so far... });
//   while (...) servers.feed(piece);
//   const json::DecodeResult result = servers.finish();
//   if (!servers.usable()) { ...offline table...; return; }
//
// `each` is called for every element of every list bound to the member,
// as soon as the element has been read whole; `restart` whenever what was
// handed out before is void (a later key for the list begins a new list,
// a null empties it). Once finish() returns, the elements handed out since
// the last `restart` are exactly those json::decode would leave in the
// list, in order; usable() says whether they are to be used at all. The
// element passed to `each` is reused: it starts from a default element
// each time, keeping the storage of its strings; copy what must outlive
// the call.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/binding.hpp"

namespace tovran::json {

namespace detail {

// The list member as the binder sees it: one reused element, counted and
// handed out as each is read.
struct ElementSink {
  void* element = nullptr;
  const void* defaults = nullptr;  // a default element
  void (*reset)(void* element, const void* defaults) = nullptr;
  void (*deliver)(void* context, const void* element) = nullptr;
  void (*restart)(void* context) = nullptr;
  void* context = nullptr;
  std::size_t count = 0;  // elements of the current list
};

void* sinkAppend(void* sink);
void sinkClear(void* sink);
void sinkElementDone(void* sink);

// Gives every bound member of `value` the value it has in `defaults`,
// keeping the storage of strings and lists for the next element.
template <class T>
void resetTo(T& value, const T& defaults) {
  if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
    if (defaults.empty()) {
      value.clear();
    } else {
      value = defaults;
    }
  } else if constexpr (Record<T>) {
    std::apply([&](const auto&... f) { (resetTo(value.*(f.member), defaults.*(f.member)), ...); },
               jsonFields(static_cast<const T*>(nullptr)));
  } else {
    value = defaults;
  }
}

template <class E>
inline constexpr TypeOps sinkOps = [] {
  TypeOps ops = typeOps<std::vector<E>>;
  ops.append = &sinkAppend;
  ops.clear = &sinkClear;
  ops.elementDone = &sinkElementDone;
  return ops;
}();

// The top-level record, with its list member bound to a sink.
template <class R, class E>
struct ListRoot {
  R record{};
  std::vector<E> R::*list;
  ElementSink* sink;
};

template <class R, class E>
bool listRootMember(void* object, std::string_view key, Target& out, std::string_view& fieldKey,
                    std::size_t& hint) {
  auto& root = *static_cast<ListRoot<R, E>*>(object);
  if (!findMember<R>(&root.record, key, out, fieldKey, hint)) return false;
  if (out.object == static_cast<void*>(&(root.record.*root.list))) {
    out = Target{root.sink, &sinkOps<E>};
  }
  return true;
}

template <class R, class E>
inline constexpr TypeOps listRootOps = [] {
  TypeOps ops = typeOps<R>;
  ops.member = &listRootMember<R, E>;
  return ops;
}();

}  // namespace detail

template <class R, class E>
class ListDecoder {
  static_assert(detail::Record<R> && detail::Record<E>,
                "ListDecoder needs record types with jsonFields");

 public:
  using Each = std::function<void(const E&)>;
  using Restart = std::function<void()>;

  ListDecoder(std::vector<E> R::*list, Each each, Restart restart)
      : each_(std::move(each)), restart_(std::move(restart)), root_{R{}, list, &sink_} {
    sink_.element = &element_;
    sink_.defaults = &defaults_;
    sink_.reset = [](void* element, const void* defaults) {
      detail::resetTo(*static_cast<E*>(element), *static_cast<const E*>(defaults));
    };
    sink_.context = this;
    sink_.deliver = [](void* context, const void* element) {
      static_cast<ListDecoder*>(context)->each_(*static_cast<const E*>(element));
    };
    sink_.restart = [](void* context) { static_cast<ListDecoder*>(context)->restart_(); };
  }

  ListDecoder(const ListDecoder&) = delete;
  ListDecoder& operator=(const ListDecoder&) = delete;

  // Reads the next piece; false once the text is known to be malformed,
  // after which further pieces are ignored.
  bool feed(std::string_view piece) { return reader_.feed(piece); }

  // The text has ended: what json::decode gives for all the pieces read
  // together.
  DecodeResult finish() {
    result_ = reader_.finish();
    finished_ = true;
    return result_;
  }

  // After finish(): the text decodes and its final list is not empty.
  bool usable() const { return finished_ && result_.ok() && sink_.count > 0; }

  // The record as it has been read so far (whole after finish() of a
  // well-formed text), with its list left empty.
  const R& record() const { return root_.record; }

 private:
  Each each_;
  Restart restart_;
  E element_{};
  const E defaults_{};
  detail::ElementSink sink_;
  detail::ListRoot<R, E> root_;
  detail::Reader reader_{detail::Target{&root_, &detail::listRootOps<R, E>}};
  DecodeResult result_;
  bool finished_ = false;
};

}  // namespace tovran::json
