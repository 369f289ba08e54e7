// The servers of a server-list answer, read from its body as they are
// asked for: no record is kept per server, so a list of any length costs
// the body and a few records.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "account_service/replies.hpp"

namespace tovran::account_service {

class ServerEntries {
 public:
  using Each = std::function<void(const Server&)>;
  using Restart = std::function<void()>;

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
  bool read(const Each& each, const Restart& restart);

  // Hands the servers of the final list to `each` again, in order, by a
  // second reading of the body; nothing when read() returned false. The
  // server passed is reused from one call to the next.
  void forEach(const Each& each);

 private:
  struct State;
  std::unique_ptr<State> state_;  // in one place, as the reader points into the body
};

}  // namespace tovran::account_service
