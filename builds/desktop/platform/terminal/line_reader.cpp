#include "platform/terminal/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/signals.hpp"

namespace tovran {

bool LineReader::fill(InterruptGuard* guard) {
  begin_ = end_ = 0;
  if (done_) return false;
  for (;;) {
    if (guard != nullptr && guard->fd() >= 0) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {guard->fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
      if ((fds[1].revents & POLLIN) != 0) {
        // A signal that stopped the process returns here: wait again,
        // for input or the next signal.
        guard->handlePending();
        continue;
      }
    }
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      done_ = true;  // end of input, or a read error taken as one
      return false;
    }
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

Result<std::string, LineTooLong> LineReader::readLine(InterruptGuard* guard) {
  std::string line;
  for (;;) {
    if (begin_ == end_ && !fill(guard)) return line;
    std::size_t stop = begin_;
    while (stop < end_ && buffer_[stop] != '\n') ++stop;
    const bool ended = stop < end_;
    if (line.size() + (stop - begin_) > kMaxLineBytes) return fail(LineTooLong{});
    line.append(buffer_.data() + begin_, stop - begin_ + (ended ? 1 : 0));
    begin_ = stop + (ended ? 1 : 0);
    if (ended) return line;
  }
}

}  // namespace tovran
