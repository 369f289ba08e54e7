#include "account_service/server_list_reading.hpp"

#include <utility>

#include "json/list_decoder.hpp"

namespace tovran::account_service {

struct ServerListReading::State {
  State(EachServer each, ServersVoid restart)
      : decoder(&ServerResponse::Servers, std::move(each), std::move(restart)) {}

  long status = 0;
  json::ListDecoder<ServerResponse, Server> decoder;
};

ServerListReading::ServerListReading(EachServer each, ServersVoid restart)
    : state_(std::make_unique<State>(std::move(each), std::move(restart))) {}

ServerListReading::~ServerListReading() = default;

void ServerListReading::start(long status) {
  state_->status = status;
}

Result<void> ServerListReading::take(std::string_view decoded) {
  state_->decoder.feed(decoded);
  return {};
}

ServerListReply ServerListReading::finish() {
  state_->decoder.finish();
  return ServerListReply{state_->status, state_->decoder.usable()};
}

}  // namespace tovran::account_service
