// The server list: the service's edge servers, or the built-in table.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/binding.hpp"

namespace tovran {

// One edge server of the service's list.
struct Server {
  std::string ID;
  std::string Country;
  std::string City;
  std::string Flag;
  std::string Host;
  std::string Endpoint;
  std::int64_t BasePingMs = 0;
  std::int64_t CurrentLoad = 0;
  std::string Status;
};

constexpr auto jsonFields(const Server*) {
  return std::make_tuple(
      json::field("id", &Server::ID), json::field("country", &Server::Country),
      json::field("city", &Server::City), json::field("flag", &Server::Flag),
      json::field("host", &Server::Host), json::field("endpoint", &Server::Endpoint),
      json::field("base_ping_ms", &Server::BasePingMs),
      json::field("current_load", &Server::CurrentLoad), json::field("status", &Server::Status));
}

struct ServerResponse {
  std::int64_t Count = 0;
  std::vector<Server> Servers;
};

constexpr auto jsonFields(const ServerResponse*) {
  return std::make_tuple(json::field("count", &ServerResponse::Count),
                         json::field("servers", &ServerResponse::Servers));
}

void handleServers(const std::string& apiBase);

// The built-in offline server table.
void printFallbackServers();

}  // namespace tovran
