// The server list's answer read as it arrives: each decoded piece of the
// body goes straight to the JSON reader, and each server of the list is
// handed out as soon as its element has been read, so a list of any
// length costs one reused record and no copy of the body.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "account_service/replies.hpp"
#include "http/body_sink.hpp"

namespace tovran::account_service {

struct ServerListReply {
  long status = 0;
  // The body decodes and its final list is not empty.
  bool listed = false;
};

// Called with each server as it is read; the server passed is reused.
using EachServer = std::function<void(const Server&)>;
// Called when what was handed out before is void: a later "servers" key
// begins a new list, or a null empties it.
using ServersVoid = std::function<void()>;
// Asked after each piece of the body has been read: empty while the
// servers handed out can be taken, else why not (the rows they make pass
// a limit, say); the transfer then stops and the call fails with that
// cause.
using ServersRefused = std::function<std::string()>;

class ServerListReading final : public http::BodySink {
 public:
  ServerListReading(EachServer each, ServersVoid restart, ServersRefused refused = nullptr);
  ~ServerListReading() override;
  ServerListReading(const ServerListReading&) = delete;
  ServerListReading& operator=(const ServerListReading&) = delete;

  void start(long status) override;
  // Goes on unless `refused` gives a cause: a body that turns out not to
  // decode is still an answer (the offline table without the warning), so
  // the transfer runs to its end whatever the reader made of it.
  Result<void> take(std::string_view decoded) override;

  // The body has ended (the call that fed it succeeded): the status, and
  // whether the servers handed out since the last restart are a usable
  // list. Then they are exactly those of the list in the body.
  ServerListReply finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovran::account_service
