#include "platform/files/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tovran::files {

namespace {

// The system's text for an errno value, with a lower-case first letter as
// error texts inside sentences read best ("No such file" -> "no such
// file"; an abbreviation such as "I/O error" stays).
std::string causeText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] + 32);
  }
  return s;
}

// A file just made beside its destination: closed, and removed unless it
// was renamed into place.
class NewFile {
 public:
  NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~NewFile() {
    closeFile();
    if (!placed_) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; false (errno set) when the close reports an error.
  bool closeFile() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void placed() { placed_ = true; }

 private:
  int fd_;
  std::string path_;
  bool placed_ = false;
};

// Writes all of `bytes`; false (errno set) at the first failed write.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// An open descriptor, closed when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

EntryKind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

// Flushes a directory's entries (a rename in it) to disk, as far as the
// file system allows.
void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string errorText(std::string_view op, std::string_view path, int err) {
  std::string out(op);
  out += ' ';
  out += path;
  out += ": ";
  out += causeText(err);
  return out;
}

Result<void> makeDirectories(const std::string& dir, mode_t mode) {
  std::string firstFailure;
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string prefix = dir.substr(0, pos);
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST && firstFailure.empty()) {
      firstFailure = errorText("mkdir", prefix, errno);
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  if (!firstFailure.empty()) return fail(std::move(firstFailure));
  return fail(errorText("mkdir", dir, ENOTDIR));
}

Result<void> replaceFile(const std::string& path, std::string_view contents) {
  const std::size_t slash = path.rfind('/');
  const std::string dirPart =
      slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string pattern = dirPart + "." + name + ".XXXXXX";

  // mkostemp creates the file with O_CREAT | O_EXCL and mode 0600: never an
  // existing file, never through a link.
  std::string temp = pattern;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(errorText("open", pattern, errno));
  NewFile file(fd, temp);

  // The mode is 0600 whatever the file-creation mask took away.
  if (::fchmod(file.fd(), 0600) != 0) return fail(errorText("chmod", file.path(), errno));
  if (!writeAll(file.fd(), contents)) return fail(errorText("write", file.path(), errno));
  if (::fsync(file.fd()) != 0) return fail(errorText("fsync", file.path(), errno));
  if (!file.closeFile()) return fail(errorText("close", file.path(), errno));
  if (::rename(file.path().c_str(), path.c_str()) != 0) {
    return fail(errorText("rename", file.path() + " " + path, errno));
  }
  file.placed();
  // The new file is in place; a failure to flush the directory entry is
  // not reported, since the old file is gone either way.
  syncDirectory(dirPart.empty() ? std::string(".") : dirPart);
  return {};
}

Result<void> removeEntry(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int err = errno;
  // Linux reports a directory as EISDIR; an empty one is removed as such.
  if (err == EISDIR) {
    if (::rmdir(path.c_str()) == 0) return {};
    err = errno;
  }
  if (err == ENOENT || err == ENOTDIR) return {};
  return fail(errorText("remove", path, err));
}

Result<EntryKind> entryKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errorText("stat", path, errno));
  return kindOf(st);
}

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd() < 0) return fail(errorText("open", path, errno));
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return fail(errorText("read", path, EISDIR));
    return fail("read " + path + ": not a regular file");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errorText("read", path, errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) return fail("read " + path + ": file too large");
  }
  return text;
}

Result<EntryKind> DirectoryEntry::kind() const {
  struct stat st {};
  if (::fstatat(directoryFd_, name_, &st, 0) != 0) return fail(errorText("stat", name_, errno));
  return kindOf(st);
}

Result<void> visitDirectory(const std::string& dir,
                            const std::function<bool(const DirectoryEntry&)>& visit) {
  const std::unique_ptr<DIR, DirCloser> listing(::opendir(dir.c_str()));
  if (!listing) return fail(errorText("opendir", dir, errno));
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!visit(DirectoryEntry(::dirfd(listing.get()), entry->d_name))) break;
  }
  return {};
}

}  // namespace tovran::files
