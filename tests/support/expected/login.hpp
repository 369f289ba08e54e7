// What login and logout print.
#pragma once

#include "common.hpp"

namespace tovran::e2e {

inline const std::string kEmailPrompt = "Enter Tovrane Account Email: ";
inline const std::string kPasswordPrompt = "Enter Account Password: ";
inline const std::string kEmptyCredentials =
    kCross + " Error: Email and password cannot be empty.\n";
inline const std::string kAuthFailed = kCross + " Authentication Failed: ";
inline const std::string kSessionNotWritten =
    kWarningSign + " Warning: could not write local session file: ";
inline const std::string kLoggedOut =
    kCheck + " Security session cleared successfully. Device logged out.\n";
// Logout could not remove what stands at the session path: this, the
// error ("remove PATH: cause") and a line feed.
inline const std::string kNotCleared = kCross + " Could not clear the session: ";
// A 200 answer that decodes but holds no access token.
inline const std::string kNoAccessToken =
    kCross + " Authentication Failed: the service's answer holds no access token.\n";
// A prompt's answer past 65536 bytes before its line feed.
inline const std::string kInputTooLong =
    kCross + " Error: input line too long (more than 65536 bytes).\n";

inline std::string authenticating(const std::string& apiBase) {
  return "\nAuthenticating credentials against " + apiBase + "/auth/login ...\n";
}

// A login that got no response: this, the call's error text (`Post "URL":
// cause`) and a line feed.
inline const std::string kConnectionFailure = kCross + " Connection failure: ";
// The same up to libcurl's cause.
inline std::string loginNoResponse(const std::string& apiBase) {
  return kConnectionFailure + "Post \"" + apiBase + "/auth/login\": ";
}

// The lines of a successful login after the "Authenticating" line (and
// after the warning when the session could not be saved). U+2705 (check
// mark button).
inline std::string loginSuccessLines(const std::string& name, const std::string& email,
                                     const std::string& tier, const std::string& sessionPath,
                                     bool saved = true) {
  return "\xE2\x9C\x85 LOGIN SUCCESSFUL!\n" + kBullet + "Subscriber: " + name + " (" + email +
         ")\n" + kBullet + "Plan Tier:  " + tier + "\n" + kBullet +
         (saved ? "Session Saved to: " : "Session Not Saved: ") + sessionPath + "\n\n" +
         "To view active servers: tovran-vpn servers\n"
         "To connect:             tovran-vpn connect in-mum-01\n";
}

}  // namespace tovran::e2e
