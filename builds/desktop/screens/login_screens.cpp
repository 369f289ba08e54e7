/*
 * Builds the prompts, errors and results of sign-in and sign-out as ScreenText values; reading the
 * answers and writing the texts is left to the caller. Both prompts end without a line feed, so
 * the answer is typed on the prompt's own line, and hiddenAnswerEnd() supplies the line feed that
 * a terminal without echo does not show.
 */
#include "screens/login_screens.hpp"

#include <cstdint>

#include "common/text.hpp"

namespace tovran::screens {

ScreenText emailPrompt() {
  return ScreenText::ownText("Enter Tovrane Account Email: ");
}

ScreenText passwordPrompt() {
  return ScreenText::ownText("Enter Account Password: ");
}

ScreenText hiddenAnswerEnd() {
  return ScreenText::ownText("\n");
}

ScreenText emptyCredentials() {
  return ScreenText::ownText("\u274C Error: Email and password cannot be empty.\n");
}

ScreenText inputLineTooLong(std::size_t limit) {
  ScreenText s;
  // The cast hands number() a signed 64-bit value: a limit of 65536 reads "more than 65536 bytes",
  // while one beyond the int64_t range would come out negative.
  s.own("\u274C Error: input line too long (more than ")
      .number(static_cast<std::int64_t>(limit))
      .own(" bytes).\n");
  return s;
}

ScreenText authenticating(std::string_view url) {
  return ScreenText::around("\nAuthenticating credentials against ", url, " ...\n");
}

ScreenText loginConnectionFailure(std::string_view error) {
  return ScreenText::around("\u274C Connection failure: ", error, "\n");
}

ScreenText authenticationFailed(std::string_view message) {
  ScreenText s;
  s.own("\u274C Authentication Failed: ").outsideReferenced(message).own("\n");
  return s;
}

ScreenText noAccessToken() {
  return ScreenText::ownText(
      "\u274C Authentication Failed: the service's answer holds no access token.\n");
}

ScreenText unsendableAccessToken() {
  return ScreenText::ownText(
      "\u274C Authentication Failed: the service's access token holds characters that cannot be "
      "sent back.\n");
}

ScreenText sessionSaveWarning(std::string_view error) {
  return ScreenText::around("\u26A0\uFE0F Warning: could not write local session file: ", error,
                            "\n");
}

ScreenText loginSuccess(std::string_view name, std::string_view email, std::string_view plan,
                        std::string_view sessionPath, bool saved) {
  ScreenText s;
  s.own("\u2705 LOGIN SUCCESSFUL!\n");
  s.own("   \u2022 Subscriber: ").outsideReferenced(name).own(" (").outsideReferenced(email);
  s.own(")\n");
  // The upper-cased plan ("pro" becomes "PRO") is a new string that ends with this statement, so
  // it is moved into the text; a reference to it would dangle, unlike those to the caller's name
  // and email.
  s.own("   \u2022 Plan Tier:  ").outsideMoved(text::toUpper(plan)).own("\n");
  // Only the label depends on `saved`; the path is shown either way.
  s.own(saved ? "   \u2022 Session Saved to: " : "   \u2022 Session Not Saved: ")
      .outside(sessionPath)
      .own("\n\n");
  s.own("To view active servers: tovran-vpn servers\n");
  s.own("To connect:             tovran-vpn connect in-mum-01\n");
  return s;
}

ScreenText loggedOut() {
  return ScreenText::ownText("\u2713 Security session cleared successfully. Device logged out.\n");
}

// An error from removeSession() has the form "remove PATH: cause" and follows the colon as it is;
// the line feed is added here.
ScreenText sessionNotCleared(std::string_view error) {
  return ScreenText::around("\u274C Could not clear the session: ", error, "\n");
}

}  // namespace tovran::screens
