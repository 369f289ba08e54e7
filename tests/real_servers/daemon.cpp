/*
 * Finds free loopback ports, starts server programs on them and stops them again. The caller is
 * expected to hold a PortChoiceLock from its call to freePorts until its servers listen, because
 * freePorts releases each port after probing it. A Daemon starts its program through a shell and
 * polls the port until something accepts, the program ends or the time runs out. Failures are kept
 * as text in error_, with the server's log added when the program started but never became ready.
 */
#include "daemon.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>

#include "files.hpp"

namespace tovran::real {

namespace {

using Clock = std::chrono::steady_clock;

// An open socket bound to `port` (0: any) on the loopback address of
// `family`, or -1.
int boundSocket(int family, int port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    // Keeps this socket to IPv6, so the result of its bind concerns ::1 alone while freePorts
    // still holds the same port on 127.0.0.1.
    const int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string missingProgram(const std::string& program, const std::string& package) {
  if (::access(program.c_str(), X_OK) == 0) return {};
  return program + " is not installed: run scripts/install-deps.sh (Debian package " + package +
         ")";
}

std::vector<int> freePorts(int count) {
  // Ports from a random place below the ephemeral range (32768 and up on
  // Linux unless the system says otherwise), scanned upwards.
  int ephemeralLow = 32768;
  // If the file cannot be opened, the extraction leaves the default of 32768 in place.
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
  const int low = 10000;
  // The floor of 1000 ports keeps the span positive, which both remainders below rely on. With
  // 32768 the span is 22768 ports, 10000 to 32767.
  const int high = std::max(low + 1000, ephemeralLow);
  // Process ID and clock together make runs that start close to each other likely to scan from
  // different places.
  std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  const int span = high - low;
  const int first = static_cast<int>(random() % static_cast<unsigned>(span));
  std::vector<int> ports;
  // Each port in the span is tried at most once, so the results are distinct, and the scan wraps:
  // with a span of 22768 and first at 22760, i = 8 gives port 10000. When too few are free the
  // list comes back short, so callers must check its size.
  for (int i = 0; i < span && static_cast<int>(ports.size()) < count; ++i) {
    const int port = low + (first + i) % span;
    const int v4 = boundSocket(AF_INET, port);
    if (v4 < 0) continue;
    const int v6 = boundSocket(AF_INET6, port);
    ::close(v4);
    if (v6 < 0) continue;
    ::close(v6);
    ports.push_back(port);
  }
  return ports;
}

PortChoiceLock::PortChoiceLock() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tovran-real-servers.lock";
  // The lock belongs to the open file, so a server that inherited the descriptor would keep it
  // held after this object is gone; O_CLOEXEC prevents that.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    // Blocks until the other holder lets go; a wait cut short by a signal is started again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

PortChoiceLock::~PortChoiceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool acceptsConnections(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ::close(fd);
  return rc == 0;
}

Daemon::Daemon(const std::string& program, const std::vector<std::string>& args,
               const std::string& directory, const std::string& logFile, int port, int readyMs)
    : name_(program), logFile_(logFile) {
  // The shell only sends the output to the log and becomes the server.
  e2e::RunOptions o;
  o.program = "/bin/sh";
  // The program becomes $0 and its arguments "$@", so they reach exec without being split or
  // expanded. exec keeps the process ID, so the signals sent later reach the server and not a
  // shell.
  o.args = {"-c", "exec \"$0\" \"$@\" >>'" + logFile + "' 2>&1", program};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.cwd = directory;
  process_.emplace(o, directory);
  if (!process_->started()) {
    error_ = "cannot start " + program + ": " + process_->spawnError();
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(readyMs);
  while (!acceptsConnections("127.0.0.1", port)) {
    // A server that ended (bad configuration, port taken) is not waited for.
    if (::kill(process_->pid(), 0) != 0) {
      error_ = program + " ended at start; its log " + logFile + ":\n" +
               support::readFile(logFile).value_or("");
      return;
    }
    // Tested after a connection attempt, so even a readyMs of 0 gets one try.
    if (Clock::now() > deadline) {
      error_ = program + " does not listen on port " + std::to_string(port) + " after " +
               std::to_string(readyMs) + " ms; its log " + logFile + ":\n" +
               support::readFile(logFile).value_or("");
      return;
    }
    ::poll(nullptr, 0, 20);
  }
}

Daemon::~Daemon() {
  stop();
}

void Daemon::stop() {
  // Covers a start that failed, and a second call, since process_ is empty after the first.
  if (!process_ || !process_->started()) return;
  process_->signal(SIGTERM);
  // Past the wait the harness kills the server's whole process group.
  process_->wait(10000);
  process_.reset();
}

bool writeText(const std::string& path, const std::string& text) {
  return support::writeFile(path, text) && ::chmod(path.c_str(), 0644) == 0;
}

}  // namespace tovran::real
