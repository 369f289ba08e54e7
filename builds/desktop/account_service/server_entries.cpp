#include "account_service/server_entries.hpp"

#include <optional>
#include <utility>

#include "json/list_reader.hpp"

namespace tovran::account_service {

struct ServerEntries::State {
  std::string body;
  std::optional<json::ListReader<ServerResponse, Server>> reader;
};

ServerEntries::ServerEntries(std::string body) : state_(std::make_unique<State>()) {
  state_->body = std::move(body);
}

ServerEntries::ServerEntries(ServerEntries&&) noexcept = default;
ServerEntries& ServerEntries::operator=(ServerEntries&&) noexcept = default;
ServerEntries::~ServerEntries() = default;

std::size_t ServerEntries::bodyBytes() const {
  return state_->body.size();
}

bool ServerEntries::read(Each each, Restart restart) {
  state_->reader.reset();
  state_->reader.emplace(state_->body, &ServerResponse::Servers, each, restart);
  return state_->reader->usable();
}

void ServerEntries::forEach(Each each) {
  if (!state_->reader) state_->reader.emplace(state_->body, &ServerResponse::Servers);
  state_->reader->forEach(each);
}

}  // namespace tovran::account_service
