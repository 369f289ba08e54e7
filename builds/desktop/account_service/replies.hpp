// The records that the account service's answers decode into, one set per
// operation, with the JSON key of each field.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/binding.hpp"

namespace tovran::account_service {

// ---- sign in

struct LoginUser {
  std::string ID;
  std::string Name;
  std::string Role;
  std::string Plan;
};

// The unnamed pointer is never read: its type alone picks this overload, so a null pointer will
// do. Each entry ties a JSON key to a member, so a field added to LoginUser stays unbound until it
// gets an entry here too.
constexpr auto jsonFields(const LoginUser*) {
  return std::make_tuple(json::field("id", &LoginUser::ID), json::field("name", &LoginUser::Name),
                         json::field("role", &LoginUser::Role),
                         json::field("plan", &LoginUser::Plan));
}

struct LoginTokens {
  std::string AccessToken;
};

constexpr auto jsonFields(const LoginTokens*) {
  return std::make_tuple(json::field("accessToken", &LoginTokens::AccessToken));
}

// The account service's answer to a sign-in.
struct LoginResponse {
  // The key "user" binds a whole record, whose own keys are listed in the LoginUser overload
  // above.
  LoginUser User;
  LoginTokens Tokens;
  // Two separate texts under "error" and "message"; both start empty, and nothing here says that
  // one implies the other.
  std::string Error;
  std::string Message;
};

constexpr auto jsonFields(const LoginResponse*) {
  return std::make_tuple(
      json::field("user", &LoginResponse::User), json::field("tokens", &LoginResponse::Tokens),
      json::field("error", &LoginResponse::Error), json::field("message", &LoginResponse::Message));
}

// ---- profile

struct PlanInfo {
  std::string Name;
  // The numbers need their initialisers, as a default-initialised record would leave them
  // indeterminate; the strings start empty by themselves. A 0 therefore does not tell an unfilled
  // field from a 0 that was received.
  double Price = 0;
  std::int64_t SpeedMbps = 0;
};

constexpr auto jsonFields(const PlanInfo*) {
  return std::make_tuple(json::field("name", &PlanInfo::Name),
                         json::field("price", &PlanInfo::Price),
                         json::field("speed_mbps", &PlanInfo::SpeedMbps));
}

struct UserProfile {
  std::string ID;
  std::string Name;
  std::string Email;
  std::string Role;
  std::string Plan;
  std::string PlanStatus;
  // Held as text; the record neither parses it nor checks that it is a date.
  std::string PlanExpiresAt;
  std::int64_t MaxDevices = 0;
  // Signed, so a count below zero can be held; a reader must not take the value to be 0 or more.
  std::int64_t RemainingDays = 0;
  bool IsExpired = false;
  std::string EffectiveStatus;
  std::int64_t ActiveSessionsCount = 0;
  // A record under "plan_details", beside the plain text of Plan under "plan". Nothing here ties
  // the two together, so they may differ.
  PlanInfo PlanDetails;
};

// The keys are spelled out because they cannot be derived from the member names by one rule:
// PlanStatus is "plan_status" here, while AssignedPort of the session reply is "assignedPort".
constexpr auto jsonFields(const UserProfile*) {
  return std::make_tuple(
      json::field("id", &UserProfile::ID), json::field("name", &UserProfile::Name),
      json::field("email", &UserProfile::Email), json::field("role", &UserProfile::Role),
      json::field("plan", &UserProfile::Plan), json::field("plan_status", &UserProfile::PlanStatus),
      json::field("plan_expires_at", &UserProfile::PlanExpiresAt),
      json::field("max_devices", &UserProfile::MaxDevices),
      json::field("remaining_days", &UserProfile::RemainingDays),
      json::field("is_expired", &UserProfile::IsExpired),
      json::field("effective_status", &UserProfile::EffectiveStatus),
      json::field("active_sessions_count", &UserProfile::ActiveSessionsCount),
      json::field("plan_details", &UserProfile::PlanDetails));
}

struct UserProfileResponse {
  UserProfile User;
  std::string Error;
  std::string Message;
};

constexpr auto jsonFields(const UserProfileResponse*) {
  return std::make_tuple(json::field("user", &UserProfileResponse::User),
                         json::field("error", &UserProfileResponse::Error),
                         json::field("message", &UserProfileResponse::Message));
}

// ---- server list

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
  // Both list readers hand out servers without comparing their number with this one, so it must
  // not be taken for the length of the list.
  std::int64_t Count = 0;
  // ServerEntries and ServerListReading pass a pointer to this member to ListDecoder and receive
  // the elements through a callback, so a change of its name or element type reaches both.
  std::vector<Server> Servers;
};

constexpr auto jsonFields(const ServerResponse*) {
  return std::make_tuple(json::field("count", &ServerResponse::Count),
                         json::field("servers", &ServerResponse::Servers));
}

// ---- tunnel session

// The account service's answer to a tunnel-session request.
struct SessionResponse {
  std::string SessionID;
  std::string Status;
  std::string Protocol;
  std::string ClientVirtualIp;
  std::string AssignedServer;
  // Wider than the 16 bits of a port: the type does not bound the value, and 70000 would fit.
  std::int64_t AssignedPort = 0;
  std::string Encryption;
  std::string TunnelInterface;
  std::string ConnectedAt;
  std::string Error;
  std::string Message;
};

// The member order and the entry order agree only for ease of reading; each entry names its
// member, so moving one changes no binding.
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

// Only "message" is bound; a denial's other keys have no field to go to.
constexpr auto jsonFields(const DenialResponse*) {
  return std::make_tuple(json::field("message", &DenialResponse::Message));
}

}  // namespace tovran::account_service
