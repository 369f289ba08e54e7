// The connect command: request a tunnel session, print the connection
// report (or the denial) and hold the terminal until SIGINT or SIGTERM.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "json/binding.hpp"

namespace tovran {

// The account service's answer to a tunnel-session request.
struct SessionResponse {
  std::string SessionID;
  std::string Status;
  std::string Protocol;
  std::string ClientVirtualIp;
  std::string AssignedServer;
  std::int64_t AssignedPort = 0;
  std::string Encryption;
  std::string TunnelInterface;
  std::string ConnectedAt;
  std::string Error;
  std::string Message;
};

constexpr auto jsonFields(const SessionResponse*) {
  return std::make_tuple(json::field("sessionId", &SessionResponse::SessionID),
                         json::field("status", &SessionResponse::Status),
                         json::field("protocol", &SessionResponse::Protocol),
                         json::field("clientVirtualIp", &SessionResponse::ClientVirtualIp),
                         json::field("assignedServer", &SessionResponse::AssignedServer),
                         json::field("assignedPort", &SessionResponse::AssignedPort),
                         json::field("encryption", &SessionResponse::Encryption),
                         json::field("tunnelInterface", &SessionResponse::TunnelInterface),
                         json::field("connectedAt", &SessionResponse::ConnectedAt),
                         json::field("error", &SessionResponse::Error),
                         json::field("message", &SessionResponse::Message));
}

// The body of a refusal (status 403).
struct DenialResponse {
  std::string Message;
};

constexpr auto jsonFields(const DenialResponse*) {
  return std::make_tuple(json::field("message", &DenialResponse::Message));
}

void handleConnect(const std::string& apiBase, std::string nodeId, const std::string& protocol);

}  // namespace tovran
