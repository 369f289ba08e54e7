// A loopback TCP server whose answers the test writes byte by byte: for
// bodies too large to hold in memory (generated while they are sent),
// compressed streams that inflate to gigabytes, bytes that are not HTTP at
// all, and answers that trickle or stall. Each accepted connection gets a
// thread of its own: the request head (and a body of the declared
// Content-Length) is read and recorded, then `respond` writes whatever it
// likes. Stopping the server wakes every pause and unblocks every send, so
// the destructor returns promptly.
//
// Header-only: it is used by a few test files and needs only POSIX sockets
// and zlib.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovran::e2e {

class RawServer {
 public:
  class Connection {
   public:
    Connection(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}

    // The request line and headers, up to and including the blank line.
    const std::string& head() const { return head_; }
    const std::string& body() const { return body_; }

    // Sends all of `bytes`; false once the peer is gone or the server stops.
    bool send(std::string_view bytes) {
      while (!bytes.empty()) {
        if (stopping()) return false;
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        if (fds[1].revents != 0) return false;
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
          return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        sent_ += static_cast<std::uint64_t>(n);
      }
      return true;
    }

    // Waits `ms` milliseconds; false when the server stopped meanwhile.
    bool pause(int ms) const {
      pollfd pfd{wakeFd_, POLLIN, 0};
      return ::poll(&pfd, 1, ms) == 0;
    }

    // Holds the connection open until the server stops.
    void stall() const {
      while (pause(60000)) {
      }
    }

    bool stopping() const {
      pollfd pfd{wakeFd_, POLLIN, 0};
      return ::poll(&pfd, 1, 0) > 0;
    }

    // Bytes sent on this connection so far.
    std::uint64_t sent() const { return sent_; }

    // Reads the request head and a body of the declared Content-Length.
    // False when the peer closed first or the server stopped.
    bool readRequest() {
      std::string data;
      char buf[16384];
      std::size_t headEnd = std::string::npos;
      std::size_t bodyLength = 0;
      for (;;) {
        if (headEnd == std::string::npos) {
          headEnd = data.find("\r\n\r\n");
          if (headEnd != std::string::npos) {
            headEnd += 4;
            head_ = data.substr(0, headEnd);
            bodyLength = contentLength(head_);
          }
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + bodyLength) {
          body_ = data.substr(headEnd, bodyLength);
          return true;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        if (fds[1].revents != 0) return false;
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
          return false;
        }
        data.append(buf, static_cast<std::size_t>(n));
      }
    }

   private:
    static std::size_t contentLength(const std::string& head) {
      std::string lower = head;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const std::size_t at = lower.find("\r\ncontent-length:");
      if (at == std::string::npos) return 0;
      return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
    }

    int fd_;
    int wakeFd_;
    std::string head_, body_;
    std::uint64_t sent_ = 0;
  };

  using Respond = std::function<void(Connection&)>;

  explicit RawServer(Respond respond) : respond_(std::move(respond)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || wakeFd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~RawServer() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
      ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
      (void)ignored;
    }
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (Slot& slot : slots_) ::shutdown(slot.fd, SHUT_RDWR);
    }
    for (Slot& slot : slots_) {
      if (slot.thread.joinable()) slot.thread.join();
      ::close(slot.fd);
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  bool ok() const { return acceptor_.joinable(); }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path.
  std::string url(std::string_view path = "/api") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // The request heads received so far, in arrival order.
  std::vector<std::string> heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
  }
  // Bytes sent on all connections that have finished.
  std::uint64_t bytesSent() const { return bytesSent_; }

 private:
  struct Slot {
    int fd;
    std::thread thread;
  };

  void acceptLoop() {
    for (;;) {
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      slots_.push_back(Slot{fd, std::thread([this, fd] { serve(fd); })});
    }
  }

  void serve(int fd) {
    Connection c(fd, wakeFd_);
    if (!c.readRequest()) return;
    {
      std::lock_guard lock(mutex_);
      heads_.push_back(c.head());
    }
    respond_(c);
    bytesSent_ += c.sent();
    // Half-close so the client reads the end of a close-delimited body.
    ::shutdown(fd, SHUT_WR);
  }

  Respond respond_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = -1;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::list<Slot> slots_;
  std::vector<std::string> heads_;
  std::atomic<std::uint64_t> bytesSent_{0};
};

// Sends a gzip stream (Content-Encoding: gzip, close-delimited) that
// inflates to `prefix` followed by `chunks` MiB of `fill`, a valid stream
// to its trailer. One MiB of fill is compressed once, after a full flush,
// so its deflate blocks refer to nothing before them and are sent again
// and again: the inflated size never exists anywhere and sending costs no
// compression. Stops as soon as the client stops reading.
inline void sendGzipStream(RawServer::Connection& c, std::string_view prefix, char fill,
                           std::uint64_t chunks) {
  z_stream zs{};
  // Raw deflate: the gzip header and trailer are written here, for the
  // whole stream.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return;
  }
  auto compress = [&zs](std::string_view in, int flush) {
    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    unsigned char buf[1 << 16];
    do {
      zs.next_out = buf;
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(reinterpret_cast<const char*>(buf), sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
    return out;
  };
  const std::string chunk(std::size_t{1} << 20, fill);
  const std::string head =
      std::string("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10) + compress(prefix, Z_FULL_FLUSH);
  const std::string block = compress(chunk, Z_FULL_FLUSH);
  const std::string last = compress({}, Z_FINISH);
  deflateEnd(&zs);

  const auto crcOf = [](std::string_view s) {
    return crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  };
  uLong crc = crcOf(prefix);
  const uLong chunkCrc = crcOf(chunk);
  for (std::uint64_t i = 0; i < chunks; ++i) {
    crc = crc32_combine(crc, chunkCrc, static_cast<z_off_t>(chunk.size()));
  }
  const std::uint64_t size = prefix.size() + chunks * chunk.size();
  std::string trailer;
  for (const std::uint64_t v : {std::uint64_t{crc}, size}) {
    for (int shift = 0; shift < 32; shift += 8) trailer += static_cast<char>((v >> shift) & 0xFF);
  }

  if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Content-Encoding: gzip\r\nConnection: close\r\n\r\n") ||
      !c.send(head)) {
    return;
  }
  for (std::uint64_t i = 0; i < chunks; ++i) {
    if (!c.send(block)) return;
  }
  c.send(last + trailer);
}

}  // namespace tovran::e2e
