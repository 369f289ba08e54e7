/*
 * Stands in for a growing list with one reused element, which is counted, reset and delivered in
 * turn.
 */
#include "json/list_decoder.hpp"

namespace tovran::json::detail {

void* sinkAppend(void* object) {
  ElementSink& sink = *static_cast<ElementSink*>(object);
  ++sink.count;
  // Without this, keys missing here would keep the previous element's values.
  sink.reset(sink.element, sink.defaults);
  return sink.element;
}

void sinkClear(void* object) {
  ElementSink& sink = *static_cast<ElementSink*>(object);
  sink.count = 0;
  sink.restart(sink.context);
}

void sinkElementDone(void* object) {
  const ElementSink& sink = *static_cast<const ElementSink*>(object);
  sink.deliver(sink.context, sink.element);
}

}  // namespace tovran::json::detail
