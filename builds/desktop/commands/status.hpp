// The status report: the signed-in account, its plan and the network
// status block.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "json/binding.hpp"

namespace tovran {

struct PlanInfo {
  std::string Name;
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
  std::string PlanExpiresAt;
  std::int64_t MaxDevices = 0;
  std::int64_t RemainingDays = 0;
  bool IsExpired = false;
  std::string EffectiveStatus;
  std::int64_t ActiveSessionsCount = 0;
  PlanInfo PlanDetails;
};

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

void handleStatus(const std::string& apiBase);

// The four fixed lines of the network status block.
void printNetworkStatus();

}  // namespace tovran
