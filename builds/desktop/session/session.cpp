#include "session/session.hpp"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "platform/files/files.hpp"

namespace tovran {

namespace {

// Lexical clean-up: collapse separators, drop ".", let ".." remove the
// element before it, no trailing separator.
std::string cleanPath(const std::string& path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t next = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, next - i);
    i = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

// The session file's path for the current HOME, and its directory.
struct SessionPlace {
  std::string file;
  std::string dir;  // empty when the path has no directory part
};

SessionPlace sessionPlace() {
  SessionPlace place{sessionFilePathFor(std::getenv("HOME")), {}};
  const std::size_t slash = place.file.rfind('/');
  if (slash != std::string::npos && slash > 0) place.dir = place.file.substr(0, slash);
  return place;
}

// Creates the session directory and any missing parents with mode 0700.
Result<void> makeSessionDirectory(const SessionPlace& place) {
  if (place.dir.empty()) return {};
  return files::makeDirectories(place.dir, 0700);
}

}  // namespace

std::string sessionFilePathFor(const char* home) {
  std::string joined;
  if (home != nullptr && *home != '\0') joined = std::string(home) + "/";
  joined += ".tovrane/session.json";
  return cleanPath(joined);
}

std::string getSessionFilePath() {
  SessionPlace place = sessionPlace();
  (void)makeSessionDirectory(place);  // a failure shows in the file's own operation
  return std::move(place.file);
}

Result<LocalSession> decodeSession(std::string_view text) {
  LocalSession record;
  json::DecodeResult result = json::decode(text, record);
  if (!result.ok()) return fail(std::move(result.error));
  return record;
}

Result<LocalSession> loadSession() {
  const std::string path = getSessionFilePath();
  // Only a regular file is read, and a FIFO in its place cannot hold
  // the program.
  const Result<std::string> text = files::readRegularFile(path, kMaxSessionFileBytes);
  if (!text) return fail(text.error());
  return decodeSession(text.value());
}

namespace {

// The file's text around the values: before each, and after the last.
constexpr std::array<std::string_view, 6> kRecordFrame = {
    "{\n  \"accessToken\": ", ",\n  \"userEmail\": ", ",\n  \"userName\": ",
    ",\n  \"plan\": ",        ",\n  \"savedAt\": ",   "\n}"};

using QuotedValues = std::array<std::string, 5>;

// The record's values as they stand in the file, each in quotes.
Result<QuotedValues> quotedValues(const LocalSession& s) {
  const std::optional<std::string> savedAt = formatRfc3339(s.SavedAt);
  if (!savedAt) return fail(std::string("session timestamp cannot be written as RFC 3339"));
  return QuotedValues{json::quote(s.AccessToken), json::quote(s.UserEmail), json::quote(s.UserName),
                      json::quote(s.Plan), json::quote(*savedAt)};
}

std::size_t textSize(const QuotedValues& values) {
  std::size_t size = 0;
  for (const std::string_view piece : kRecordFrame) size += piece.size();
  for (const std::string& value : values) size += value.size();
  return size;
}

std::string joined(const QuotedValues& values) {
  std::string text;
  text.reserve(textSize(values));
  for (std::size_t i = 0; i < values.size(); ++i) text.append(kRecordFrame[i]).append(values[i]);
  text.append(kRecordFrame.back());
  return text;
}

}  // namespace

Result<std::string> encodeSession(const LocalSession& s) {
  const Result<QuotedValues> values = quotedValues(s);
  if (!values) return fail(values.error());
  return joined(values.value());
}

Result<void> saveSession(const LocalSession& session) {
  const SessionPlace place = sessionPlace();
  if (Result<void> made = makeSessionDirectory(place); !made) return made;
  // Sized before it is put together: a record too long to save (one long
  // value from the service) is never written out whole in memory.
  const Result<QuotedValues> values = quotedValues(session);
  if (!values) return fail(values.error());
  const std::size_t size = textSize(values.value());
  if (size > kMaxSessionFileBytes) {
    return fail("the session record (" + std::to_string(size) +
                " bytes) is larger than a session file may be (" +
                std::to_string(kMaxSessionFileBytes) + " bytes)");
  }
  return files::replaceFile(place.file, joined(values.value()));
}

Result<void> removeSession() {
  return files::removeEntry(getSessionFilePath());
}

}  // namespace tovran
