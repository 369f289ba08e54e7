/*
 * Decodes the stored body anew on each pass instead of storing servers. read() notes whether the
 * final list is usable and how many restarts preceded it; forEach() repeats the decoding and uses
 * that count to pass over void lists.
 */
#include "account_service/server_entries.hpp"

#include <utility>

#include "json/list_decoder.hpp"

namespace tovran::account_service {

struct ServerEntries::State {
  std::string body;
  bool read = false;
  bool usable = false;
  std::size_t lists = 0;  // restarts until the final list began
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
  std::size_t lists = 0;
  json::ListDecoder<ServerResponse, Server> decoder(
      &ServerResponse::Servers, [&](const Server& s) { each(s); },
      [&] {
        ++lists;
        restart();
      });
  decoder.feed(state_->body);
  decoder.finish();
  state_->read = true;
  state_->usable = decoder.usable();
  state_->lists = lists;
  return state_->usable;
}

void ServerEntries::forEach(Each each) {
  // Without an earlier read(), a silent pass has to find the restart count first.
  if (!state_->read) read([](const Server&) {}, [] {});
  if (!state_->usable) return;
  std::size_t lists = 0;
  json::ListDecoder<ServerResponse, Server> decoder(
      &ServerResponse::Servers,
      [&](const Server& s) {
        // If read() counted one restart, servers seen at 0 belong to the void list and are
        // skipped; those seen at 1 are handed on.
        if (lists == state_->lists) each(s);
      },
      [&] { ++lists; });
  decoder.feed(state_->body);
  decoder.finish();
}

}  // namespace tovran::account_service
