#include "platform/files/temporary_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/files/files.hpp"

namespace tovran::files {

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

Result<TemporaryFile> TemporaryFile::create(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errorText("open", dir, errno));
  return TemporaryFile(fd);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool TemporaryFile::append(std::string_view bytes) {
  // Written at the counted end: bytes of a failed append that did reach
  // the file lie past size() and are never read, and the next append
  // writes over them.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                               static_cast<off_t>(size_ + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  size_ += written;
  return true;
}

std::size_t TemporaryFile::readAt(std::size_t offset, char* buffer, std::size_t capacity) const {
  // What lies past size() belongs to a write that failed.
  if (offset >= size_) return 0;
  capacity = std::min(capacity, size_ - offset);
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
}

void TemporaryFile::clear() {
  size_ = 0;
  // Gives the disk space back; what is not given back is never read.
  if (::ftruncate(fd_, 0) != 0) return;
}

}  // namespace tovran::files
