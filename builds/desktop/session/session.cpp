#include "session/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json/writer.hpp"

namespace tovran {

namespace {

// A session file holds a token and four short texts; anything far larger is
// not one, and is not read into memory whole.
constexpr std::size_t kMaxSessionFileBytes = 1u << 20;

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

// The system's text for an errno value, in lower case as error texts
// inside sentences read best.
std::string errorText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] + 32);
  }
  return s;
}

std::string opError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + errorText(err);
}

// An open file, closed when it goes out of scope (or by close()).
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int close() {
    const int rc = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return rc;
  }
};

// Creates `dir` and its missing parents with mode 0700; errors ignored.
void makeDirectories(const std::string& dir) {
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      const std::string prefix = dir.substr(0, pos);
      ::mkdir(prefix.c_str(), 0700);
    }
  }
}

}  // namespace

std::string sessionFilePathFor(const char* home) {
  std::string joined;
  if (home != nullptr && *home != '\0') joined = std::string(home) + "/";
  joined += ".tovrane/session.json";
  return cleanPath(joined);
}

std::string getSessionFilePath() {
  const std::string path = sessionFilePathFor(std::getenv("HOME"));
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) makeDirectories(path.substr(0, slash));
  return path;
}

Result<LocalSession> decodeSession(std::string_view text) {
  LocalSession record;
  json::DecodeResult result = json::decode(text, record);
  if (!result.ok()) return fail(std::move(result.error));
  return record;
}

Result<LocalSession> loadSession() {
  const std::string path = getSessionFilePath();
  // Non-blocking, so that a FIFO in the file's place cannot hold the
  // program; only a regular file is read.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return fail(opError("open", path, errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return fail(opError("read", path, EISDIR));
    return fail("read " + path + ": not a regular file");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(opError("read", path, errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxSessionFileBytes) return fail("read " + path + ": file too large");
  }
  return decodeSession(text);
}

Result<std::string> encodeSession(const LocalSession& s) {
  const std::optional<std::string> savedAt = formatRfc3339(s.SavedAt);
  if (!savedAt) return fail(std::string("session timestamp cannot be written as RFC 3339"));
  return "{\n  \"accessToken\": " + json::quote(s.AccessToken) +
         ",\n  \"userEmail\": " + json::quote(s.UserEmail) +
         ",\n  \"userName\": " + json::quote(s.UserName) + ",\n  \"plan\": " + json::quote(s.Plan) +
         ",\n  \"savedAt\": " + json::quote(*savedAt) + "\n}";
}

Result<void> saveSession(const LocalSession& session) {
  const std::string path = getSessionFilePath();
  const Result<std::string> text = encodeSession(session);
  if (!text) return fail(text.error());

  // Non-blocking open: a FIFO in the file's place fails instead of waiting
  // for a reader. Writes to a regular file are not affected.
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600));
  if (file.fd < 0) return fail(opError("open", path, errno));
  std::string_view rest = text.value();
  while (!rest.empty()) {
    const ssize_t n = ::write(file.fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(opError("write", path, errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (file.close() != 0) return fail(opError("close", path, errno));
  return {};
}

}  // namespace tovran
