#include "screens/login_screens.hpp"

#include "common/text.hpp"

namespace tovran::screens {

ScreenText emailPrompt() {
  ScreenText s;
  s.own("Enter Tovrane Account Email: ");
  return s;
}

ScreenText passwordPrompt() {
  ScreenText s;
  s.own("Enter Account Password: ");
  return s;
}

ScreenText emptyCredentials() {
  ScreenText s;
  s.own("\u274C Error: Email and password cannot be empty.\n");
  return s;
}

ScreenText authenticating(std::string_view url) {
  ScreenText s;
  s.own("\nAuthenticating credentials against ").outside(url).own(" ...\n");
  return s;
}

ScreenText loginConnectionFailure(std::string_view error) {
  ScreenText s;
  s.own("\u274C Connection failure: ").outside(error).own("\n");
  return s;
}

ScreenText authenticationFailed(std::string_view message) {
  constexpr std::string_view kLead = "\u274C Authentication Failed: ";
  ScreenText s;
  s.reserve(kLead.size() + message.size() + 1);  // the message may be a whole body
  s.own(kLead).outside(message).own("\n");
  return s;
}

ScreenText sessionSaveWarning(std::string_view error) {
  ScreenText s;
  s.own("\u26A0\uFE0F Warning: could not write local session file: ").outside(error).own("\n");
  return s;
}

ScreenText loginSuccess(std::string_view name, std::string_view email, std::string_view plan,
                        std::string_view sessionPath) {
  ScreenText s;
  s.own("\u2705 LOGIN SUCCESSFUL!\n");
  s.own("   \u2022 Subscriber: ").outside(name).own(" (").outside(email).own(")\n");
  s.own("   \u2022 Plan Tier:  ").outside(text::toUpper(plan)).own("\n");
  s.own("   \u2022 Session Saved to: ").outside(sessionPath).own("\n\n");
  s.own("To view active servers: tovran-vpn servers\n");
  s.own("To connect:             tovran-vpn connect in-mum-01\n");
  return s;
}

ScreenText loggedOut() {
  ScreenText s;
  s.own("\u2713 Security session cleared successfully. Device logged out.\n");
  return s;
}

}  // namespace tovran::screens
