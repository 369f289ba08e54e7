// The session file: the access token kept between invocations, in
// "$HOME/.tovrane/session.json". The store prints nothing; callers decide
// what to say about its errors.
#pragma once

#include <cstddef>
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

// The largest session file there is: loading reads no further, and a
// record whose text would be longer is not saved.
inline constexpr std::size_t kMaxSessionFileBytes = std::size_t{1} << 20;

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

// Replaces the session file as a whole (see files::replaceFile): the new
// file has mode 0600, a link at the path is replaced rather than written
// through, and on any failure the old file stays exactly as it was. Fails
// with the first step that failed: the session directory could not be made
// ("mkdir PATH: ..."), the record is longer than kMaxSessionFileBytes, or
// a step of the replacement.
Result<void> saveSession(const LocalSession& session);

// Removes the session file (or an empty directory in its place). Having
// nothing there is success; something that stays fails as "remove PATH:
// cause".
Result<void> removeSession();

}  // namespace tovran
