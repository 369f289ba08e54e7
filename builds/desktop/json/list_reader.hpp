// Reading one list member of a record element by element, without keeping
// a record per element: for answers whose list may be long.
//
//   json::ListReader<ServerResponse, Server> servers(body, &ServerResponse::Servers);
//   if (!servers.usable()) { ...offline table...; return; }
//   servers.forEach([&](const Server& s) { ...print one row... });
//
// The constructor reads the whole body once and learns what json::decode
// would: the same DecodeResult, the record's other members, and how many
// elements the list would finally hold (a later key for the list replaces
// an earlier list, a later null empties it). Nothing is handed out then.
// forEach reads the body a second time and hands out the elements of that
// final list, in order; each is exactly the element decode would have put
// into the vector.
//
// Memory: a few records and the open containers, beyond the body; plus
// one repaired copy of the body when it holds bytes that are not
// well-formed UTF-8, unpaired surrogate escapes or numbers the parser
// refuses as they are. The body must stay alive and unchanged while the
// reader is used; it needs no spare capacity.
//
// Most bodies are read by a quick reader of the common case (well-formed,
// valid UTF-8, plain numbers); any other body, and any body that does not
// decode, is read by the same path as json::decode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/binding.hpp"

namespace tovran::json {

namespace detail {

// The list member as the binder sees it: one reused element, counted, and
// handed out while the list chosen to be delivered is being read.
struct ElementSink {
  void* element = nullptr;
  const void* defaults = nullptr;  // a default element
  void (*reset)(void* element, const void* defaults) = nullptr;
  std::size_t lists = 0;  // arrays and nulls bound to the list so far
  std::size_t count = 0;  // elements since the last of them
  // The elements of list number `deliverList` go to deliver(context, element).
  std::size_t deliverList = 0;
  void* context = nullptr;
  void (*deliver)(void* context, const void* element) = nullptr;
  // Instead: every element of every list is handed out as it is read, and
  // restart(context) says that what was handed out so far is void.
  bool deliverAll = false;
  void (*restart)(void* context) = nullptr;
  bool pending = false;  // `element` is complete once the next one starts or the list ends
};

void* sinkAppend(void* sink);
void sinkClear(void* sink);
bool sinkFinish(void* sink);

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
  ops.finish = &sinkFinish;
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

// How a body was read, so that the second reading takes the same way.
struct ListCheck {
  DecodeResult result;
  std::size_t size = 0;       // elements of the final list
  std::size_t finalList = 0;  // its number, as ElementSink::lists counts
  bool exact = false;         // read through prepareText and RapidJSON
  bool rewritten = false;     // exact, and `repaired` is the text read
  std::string repaired;
};

// The quick reading; false when it leaves the body to checkExact.
bool checkFast(std::string_view body, Target root, ElementSink& sink, ListCheck& check);
void checkExact(std::string_view body, Target root, ElementSink& sink, ListCheck& check);
// Reads the body again the way `check` says, delivering through `sink`.
void streamList(std::string_view body, const ListCheck& check, Target root, ElementSink& sink);

}  // namespace detail

template <class R, class E>
class ListReader {
  static_assert(detail::Record<R> && detail::Record<E>,
                "ListReader needs record types with jsonFields");

 public:
  ListReader(std::string_view body, std::vector<E> R::*list) : body_(body), list_(list) { check(); }

  // One reading instead of two, for a caller that can hold on to what it
  // makes of the elements until the body is known to decode: each(const E&)
  // is called for every element of every list bound to `list`, as it is
  // read, and restart() whenever what was handed out before is void (a
  // later key for the list begins a new list, a null empties it, or the
  // reading starts over the exact way). Once the constructor returns, the
  // elements handed out since the last restart() are exactly those of the
  // final list, and usable() says whether they are to be used at all.
  template <class F, class G>
  ListReader(std::string_view body, std::vector<E> R::*list, F&& each, G&& restart)
      : body_(body), list_(list) {
    struct Callbacks {
      std::remove_reference_t<F>* each;
      std::remove_reference_t<G>* restart;
    } callbacks{&each, &restart};
    sink_.deliverAll = true;
    sink_.context = &callbacks;
    sink_.deliver = [](void* context, const void* element) {
      (*static_cast<Callbacks*>(context)->each)(*static_cast<const E*>(element));
    };
    sink_.restart = [](void* context) { (*static_cast<Callbacks*>(context)->restart)(); };
    check();
    sink_.deliverAll = false;
    sink_.deliver = nullptr;
    sink_.restart = nullptr;
    sink_.context = nullptr;
  }

  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;

  // What json::decode returns for the body.
  const DecodeResult& result() const { return check_.result; }

  // The number of elements decode would leave in the list (0 when the body
  // is malformed).
  std::size_t size() const { return check_.size; }

  // The body decodes and its list is not empty.
  bool usable() const { return check_.result.ok() && check_.size > 0; }

  // The record decode would fill, but with its list left empty.
  const R& record() const { return record_; }

  // Calls each(const E&) for every element of the final list, in order,
  // when usable(); else never. The element passed is reused: copy what
  // must outlive the call.
  template <class F>
  void forEach(F&& each) {
    if (!usable()) return;
    using Callback = std::remove_reference_t<F>;
    detail::ListRoot<R, E> root{R{}, list_, &sink_};
    sink_.deliverList = check_.finalList;
    sink_.context = const_cast<void*>(static_cast<const void*>(&each));
    sink_.deliver = [](void* context, const void* element) {
      (*static_cast<Callback*>(context))(*static_cast<const E*>(element));
    };
    detail::streamList(body_, check_, detail::Target{&root, &detail::listRootOps<R, E>}, sink_);
    sink_.deliver = nullptr;
    sink_.context = nullptr;
  }

 private:
  void check() {
    sink_.element = &element_;
    sink_.defaults = &defaults_;
    sink_.reset = [](void* element, const void* defaults) {
      detail::resetTo(*static_cast<E*>(element), *static_cast<const E*>(defaults));
    };
    detail::ListRoot<R, E> root{R{}, list_, &sink_};
    const detail::Target target{&root, &detail::listRootOps<R, E>};
    if (!detail::checkFast(body_, target, sink_, check_)) {
      root.record = R{};
      detail::checkExact(body_, target, sink_, check_);
    }
    if (check_.result.wellFormed) record_ = std::move(root.record);
  }

  std::string_view body_;
  std::vector<E> R::*list_;
  R record_{};
  E element_{};
  const E defaults_{};
  detail::ElementSink sink_;
  detail::ListCheck check_;
};

}  // namespace tovran::json
