#include "commands/login.hpp"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "account_service/account_service.hpp"
#include "commands/stdin_reader.hpp"
#include "common/console.hpp"
#include "common/text.hpp"
#include "json/writer.hpp"
#include "session/session.hpp"

namespace tovran {

namespace {

// The password line, read with echo off when standard input is a terminal.
std::string readPassword(LineReader& reader) {
  if (isatty(STDIN_FILENO) == 0) return reader.readLine();
  std::string line;
  {
    // The guard comes first so that no signal can end the process between
    // switching the echo off and watching for signals.
    std::optional<EchoOff> echo;
    InterruptGuard guard([&echo] {
      if (echo) echo->restore();
    });
    echo.emplace(STDIN_FILENO);
    line = reader.readLine(&guard);
    echo->restore();
  }
  console::print("\n");
  return line;
}

// What a failed sign-in reports: the service's error, else its message,
// else the whole body.
std::string failureText(const LoginResponse& response, const std::string& body) {
  if (!response.Error.empty()) return response.Error;
  if (!response.Message.empty()) return response.Message;
  return body;
}

}  // namespace

void handleLogin(const std::string& apiBase, const std::string& email,
                 const std::string& password) {
  LineReader reader(STDIN_FILENO);

  std::string userEmail = email;
  if (userEmail.empty()) {
    console::print("Enter Tovrane Account Email: ");
    userEmail = std::string(text::trimSpace(reader.readLine()));
  }
  std::string userPassword = password;
  if (userPassword.empty()) {
    console::print("Enter Account Password: ");
    userPassword = std::string(text::trimSpace(readPassword(reader)));
  }
  if (userEmail.empty() || userPassword.empty()) {
    console::print("\u274C Error: Email and password cannot be empty.\n");
    return;
  }

  console::print("\nAuthenticating credentials against " + apiBase + "/auth/login ...\n");
  account_service::Request request;
  request.method = account_service::Method::Post;
  request.url = apiBase + "/auth/login";
  request.jsonBody = json::writeObject({{"email", userEmail}, {"password", userPassword}});
  request.timeoutMs = 10000;
  const account_service::Outcome outcome = account_service::call(request);
  if (!outcome.hasResponse) {
    console::print("\u274C Connection failure: " + outcome.error + "\n");
    return;
  }

  LoginResponse response;
  const bool decoded = json::decode(outcome.body, response).ok();
  if (!decoded || outcome.status != 200) {
    console::print("\u274C Authentication Failed: " + failureText(response, outcome.body) + "\n");
    return;
  }

  LocalSession session;
  session.AccessToken = response.Tokens.AccessToken;
  session.UserEmail = userEmail;
  session.UserName = response.User.Name;
  session.Plan = response.User.Plan;
  session.SavedAt = localNow();
  if (const auto error = saveSession(session)) {
    console::print("\u26A0\uFE0F Warning: could not write local session file: " + *error + "\n");
  }

  console::print("\u2705 LOGIN SUCCESSFUL!\n");
  console::print("   \u2022 Subscriber: " + response.User.Name + " (" + userEmail + ")\n");
  console::print("   \u2022 Plan Tier:  " + text::toUpper(response.User.Plan) + "\n");
  console::print("   \u2022 Session Saved to: " + getSessionFilePath() + "\n\n");
  console::print("To view active servers: tovran-vpn servers\n");
  console::print("To connect:             tovran-vpn connect in-mum-01\n");
}

void handleLogout() {
  const std::string path = getSessionFilePath();
  std::remove(path.c_str());  // a missing file or any other failure is ignored
  console::print("\u2713 Security session cleared successfully. Device logged out.\n");
}

}  // namespace tovran
