/*
 * Sends text straight to a descriptor, unbuffered, looping until it is written or fails.
 */
#include "platform/terminal/console.hpp"

#include <unistd.h>

#include <cerrno>

namespace tovran::console {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A short write took just the first `n` bytes.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void printError(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

}  // namespace tovran::console
