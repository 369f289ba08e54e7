// The servers of a server-list answer, read from its body as they are
// asked for: no record is kept per server, so a list of any length costs
// the body and a few records.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "account_service/replies.hpp"

namespace tovran::account_service {

// A callable borrowed for the length of one call: no copy, no allocation,
// one indirect call per use.
template <class... Args>
class CallbackRef {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallbackRef>>>
  CallbackRef(F&& callable)  // implicit: made from a lambda at the call
      : object_(const_cast<void*>(static_cast<const void*>(&callable))),
        call_([](void* object, Args... args) {
          (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}
  void operator()(Args... args) const { call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  void (*call_)(void*, Args...);
};

class ServerEntries {
 public:
  using Each = CallbackRef<const Server&>;
  using Restart = CallbackRef<>;

  // Takes the body of the answer.
  explicit ServerEntries(std::string body);
  ServerEntries(ServerEntries&&) noexcept;
  ServerEntries& operator=(ServerEntries&&) noexcept;
  ~ServerEntries();

  // The size of the body, in bytes.
  std::size_t bodyBytes() const;

  // Reads the body once, handing each server of every list in it to
  // `each` as it is read, and calling `restart` whenever what was handed
  // out before is void (a later "servers" key begins a new list, a null
  // empties it, or the reading starts over). When it returns, the servers
  // handed out since the last `restart` are exactly those of the final
  // list. True when the body decodes and that list is not empty; what was
  // handed out is to be used only then.
  bool read(Each each, Restart restart);

  // Hands the servers of the final list to `each` again, in order, by a
  // second reading of the body; nothing when read() returned false. The
  // server passed is reused from one call to the next.
  void forEach(Each each);

 private:
  struct State;
  std::unique_ptr<State> state_;  // in one place, as the reader points into the body
};

}  // namespace tovran::account_service
