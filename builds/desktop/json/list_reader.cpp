#include "json/list_reader.hpp"

#include "json/binder.hpp"
#include "json/fast_reader.hpp"
#include "json/prepare.hpp"

namespace tovran::json::detail {

void* sinkAppend(void* object) {
  ElementSink& sink = *static_cast<ElementSink*>(object);
  if (sink.pending) sink.deliver(sink.context, sink.element);
  sink.pending = sink.deliver != nullptr && (sink.deliverAll || sink.lists == sink.deliverList);
  ++sink.count;
  // Only a delivered element needs to start from the defaults: a check
  // only looks at the types, and every list member of the element is
  // emptied where its own array starts.
  if (sink.deliver != nullptr) sink.reset(sink.element, sink.defaults);
  return sink.element;
}

void sinkClear(void* object) {
  ElementSink& sink = *static_cast<ElementSink*>(object);
  ++sink.lists;
  sink.count = 0;
  sink.pending = false;
  if (sink.deliverAll) sink.restart(sink.context);
}

bool sinkFinish(void* object) {
  ElementSink& sink = *static_cast<ElementSink*>(object);
  if (sink.pending) {
    sink.pending = false;
    sink.deliver(sink.context, sink.element);
  }
  // Nothing after the delivered list can change it: stop reading there.
  return sink.deliver == nullptr || sink.deliverAll || sink.lists != sink.deliverList;
}

namespace {

void restartCount(ElementSink& sink) {
  sink.lists = 0;
  sink.count = 0;
  sink.pending = false;
  if (sink.deliverAll) sink.restart(sink.context);
}

}  // namespace

bool checkFast(std::string_view body, Target root, ElementSink& sink, ListCheck& check) {
  restartCount(sink);
  Binder binder(root);
  // A body that does not decode goes the exact way, which also words the
  // error as decode does.
  if (readFast(body, binder) != FastRead::Complete || !binder.typesMatched()) return false;
  check = ListCheck{};
  check.result.wellFormed = true;
  check.result.typesMatched = true;
  check.size = sink.count;
  check.finalList = sink.lists;
  return true;
}

void checkExact(std::string_view body, Target root, ElementSink& sink, ListCheck& check) {
  restartCount(sink);
  check = ListCheck{};
  check.exact = true;
  PreparedText prepared = prepareText(body);
  if (!prepared.ok) {
    check.result.error = "malformed JSON: " + prepared.error;
    return;
  }
  if (prepared.rewritten) {
    check.rewritten = true;
    check.repaired = std::move(prepared.text);
  }
  Binder binder(root);
  check.result =
      readExact(check.rewritten ? std::string_view(check.repaired) : body, check.rewritten, binder);
  if (check.result.wellFormed) {
    check.size = sink.count;
    check.finalList = sink.lists;
  }
}

void streamList(std::string_view body, const ListCheck& check, Target root, ElementSink& sink) {
  restartCount(sink);
  Binder binder(root);
  // Both readings stop where the final list ends; the rest was checked.
  if (check.exact) {
    readExact(check.rewritten ? std::string_view(check.repaired) : body, check.rewritten, binder);
  } else {
    readFast(body, binder);
  }
}

}  // namespace tovran::json::detail
