// Sign-in and sign-out.
#pragma once

#include <string>
#include <tuple>

#include "json/binding.hpp"

namespace tovran {

struct LoginUser {
  std::string ID;
  std::string Name;
  std::string Role;
  std::string Plan;
};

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
  LoginUser User;
  LoginTokens Tokens;
  std::string Error;
  std::string Message;
};

constexpr auto jsonFields(const LoginResponse*) {
  return std::make_tuple(
      json::field("user", &LoginResponse::User), json::field("tokens", &LoginResponse::Tokens),
      json::field("error", &LoginResponse::Error), json::field("message", &LoginResponse::Message));
}

// Trades e-mail and password (from the flags, else typed at the prompts)
// for an access token and keeps it in the session file.
void handleLogin(const std::string& apiBase, const std::string& email, const std::string& password);

// Removes the session file.
void handleLogout();

}  // namespace tovran
