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

// Gives every bound member of `value` the value it has in `defaults`,
// keeping the storage of strings and lists for the next element.
template <class T>
[[gnu::always_inline]] inline void resetTo(T& value, const T& defaults) {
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

// The list member as the binder sees it: one reused element, counted and
// handed out as each is read. The binder reaches it through one call per
// element begun and one per element read.
template <class E>
struct ElementSink {
  E element{};
  const E defaults{};
  const std::function<void(const E&)>* each = nullptr;
  const std::function<void()>* restart = nullptr;
  std::size_t count = 0;  // elements of the current list
};

template <class E>
void* sinkAppend(void* object) {
  auto& sink = *static_cast<ElementSink<E>*>(object);
  ++sink.count;
  resetTo(sink.element, sink.defaults);
  return &sink.element;
}

template <class E>
void sinkClear(void* object) {
  auto& sink = *static_cast<ElementSink<E>*>(object);
  sink.count = 0;
  (*sink.restart)();
}

template <class E>
void sinkElementDone(void* object) {
  const auto& sink = *static_cast<const ElementSink<E>*>(object);
  (*sink.each)(sink.element);
}

template <class E>
inline constexpr TypeOps sinkOps = [] {
  TypeOps ops = typeOps<std::vector<E>>;
  ops.append = &sinkAppend<E>;
  ops.clear = &sinkClear<E>;
  ops.elementDone = &sinkElementDone<E>;
  return ops;
}();

// The top-level record, with its list member bound to a sink.
template <class R, class E>
struct ListRoot {
  R record{};
  std::vector<E> R::*list;
  ElementSink<E>* sink;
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
  ops.fieldTable = nullptr;  // the list member binds to the sink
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

  // Roads::Plain: without the reader's shortcuts, for the checks that
  // compare them.
  ListDecoder(std::vector<E> R::*list, Each each, Restart restart,
              detail::Roads roads = detail::Roads::Shortcuts)
      : each_(std::move(each)),
        restart_(std::move(restart)),
        root_{R{}, list, &sink_},
        reader_{detail::Target{&root_, &detail::listRootOps<R, E>}, roads} {
    sink_.each = &each_;
    sink_.restart = &restart_;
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
  detail::ElementSink<E> sink_;
  detail::ListRoot<R, E> root_;
  detail::Reader reader_;
  DecodeResult result_;
  bool finished_ = false;
};

}  // namespace tovran::json
