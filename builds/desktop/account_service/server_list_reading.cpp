/*
 * Pushes each decoded piece of an answer's body through a JSON list decoder that holds the
 * caller's `each` and `restart`; the status given to start() waits in State until finish() returns
 * it.
 */
#include "account_service/server_list_reading.hpp"

#include <utility>

#include "json/list_decoder.hpp"

namespace tovran::account_service {

struct ServerListReading::State {
  State(EachServer each, ServersVoid restart, ServersRefused refused)
      : refused(std::move(refused)),
        decoder(&ServerResponse::Servers, std::move(each), std::move(restart)) {}

  long status = 0;
  ServersRefused refused;
  json::ListDecoder<ServerResponse, Server> decoder;
};

ServerListReading::ServerListReading(EachServer each, ServersVoid restart, ServersRefused refused)
    : state_(std::make_unique<State>(std::move(each), std::move(restart), std::move(refused))) {}

ServerListReading::~ServerListReading() = default;

void ServerListReading::start(long status) {
  state_->status = status;
}

Result<void> ServerListReading::take(std::string_view decoded) {
  state_->decoder.feed(decoded);
  // Calling an empty std::function throws, so a reading made without `refused` skips the question.
  if (state_->refused) {
    std::string cause = state_->refused();
    if (!cause.empty()) return fail(std::move(cause));
  }
  return {};
}

ServerListReply ServerListReading::finish() {
  // The decoder must learn that the input has ended before usable() is asked about the list.
  state_->decoder.finish();
  return ServerListReply{state_->status, state_->decoder.usable()};
}

}  // namespace tovran::account_service
