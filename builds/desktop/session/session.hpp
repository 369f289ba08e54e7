// The session file: the access token kept between invocations, in
// "$HOME/.tovrane/session.json". The store prints nothing; callers decide
// what to say about its errors.
#pragma once

#include <string>
#include <tuple>

#include "common/result.hpp"
#include "json/binding.hpp"
#include "session/rfc3339.hpp"

namespace tovran {

struct LocalSession {
  std::string AccessToken;
  std::string UserEmail;
  std::string UserName;
  std::string Plan;
  Timestamp SavedAt;
};

constexpr auto jsonFields(const LocalSession*) {
  return std::make_tuple(json::field("accessToken", &LocalSession::AccessToken),
                         json::field("userEmail", &LocalSession::UserEmail),
                         json::field("userName", &LocalSession::UserName),
                         json::field("plan", &LocalSession::Plan),
                         json::field("savedAt", &LocalSession::SavedAt));
}

// The path of the session file. Creates its directory (and any missing
// parents) with mode 0700 first; failures to create are ignored.
std::string getSessionFilePath();

// The path of the session file for a given HOME value (null or empty:
// relative to the working directory), lexically cleaned. Creates nothing.
std::string sessionFilePathFor(const char* home);

// Reads and decodes the session file. A failed load never yields a
// partly filled record.
Result<LocalSession> loadSession();

// Decodes session-file text; fails on malformed JSON, a member of the
// wrong type or a savedAt that is not an RFC 3339 date-time.
Result<LocalSession> decodeSession(std::string_view text);

// The file's text: seven lines, two-space indentation, no final line feed.
// Fails when the timestamp cannot be written as RFC 3339.
Result<std::string> encodeSession(const LocalSession& session);

// Writes the session file (new files get mode 0600; an existing file is
// truncated and keeps its mode). Fails with the first error.
Result<void> saveSession(const LocalSession& session);

}  // namespace tovran
