#include "screens/login_screens.hpp"

#include "common/text.hpp"

namespace tovran::screens {

ScreenText emailPrompt() {
  return ScreenText::ownText("Enter Tovrane Account Email: ");
}

ScreenText passwordPrompt() {
  return ScreenText::ownText("Enter Account Password: ");
}

ScreenText emptyCredentials() {
  return ScreenText::ownText("\u274C Error: Email and password cannot be empty.\n");
}

ScreenText authenticating(std::string_view url) {
  return ScreenText::around("\nAuthenticating credentials against ", url, " ...\n");
}

ScreenText loginConnectionFailure(std::string_view error) {
  return ScreenText::around("\u274C Connection failure: ", error, "\n");
}

ScreenText authenticationFailed(std::string_view message) {
  return ScreenText::around("\u274C Authentication Failed: ", message, "\n");
}

ScreenText sessionSaveWarning(std::string_view error) {
  return ScreenText::around("\u26A0\uFE0F Warning: could not write local session file: ", error,
                            "\n");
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
  return ScreenText::ownText("\u2713 Security session cleared successfully. Device logged out.\n");
}

}  // namespace tovran::screens
