// A server program that the real-server tests start for their run: in the
// foreground, in a session of its own, with its output appended to a log
// file, and stopped by its process ID (SIGTERM, then SIGKILL for whatever
// is left of its process group) when the object goes away.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"

namespace tovran::real {

// Empty when `program` can be run; otherwise the message that says how to
// install it: the suite fails with it rather than skip.
std::string missingProgram(const std::string& program, const std::string& package);

// `count` distinct TCP ports that are free on both 127.0.0.1 and ::1 at
// the time of the call (each was bound on both and released). They lie
// below the system's ephemeral range, so no socket that another test binds
// to port 0, and no outgoing connection, can take one before the server it
// was chosen for binds it.
std::vector<int> freePorts(int count);

// Held while a run chooses its ports and starts its servers: two runs in
// parallel (ctest -j) never choose the same free port before either binds
// it. A lock on a file under the temporary directory, released when the
// object goes away.
class PortChoiceLock {
 public:
  PortChoiceLock();
  ~PortChoiceLock();
  PortChoiceLock(const PortChoiceLock&) = delete;
  PortChoiceLock& operator=(const PortChoiceLock&) = delete;

 private:
  int fd_ = -1;
};

// Whether something accepts connections on `host` (an IPv4 or IPv6
// literal) and `port`.
bool acceptsConnections(const std::string& host, int port);

class Daemon {
 public:
  // Starts `program` with `args`, its standard output and error appended
  // to `logFile`, in `directory`. Then waits up to `readyMs` until
  // 127.0.0.1:`port` accepts connections; `error()` says why not.
  Daemon(const std::string& program, const std::vector<std::string>& args,
         const std::string& directory, const std::string& logFile, int port, int readyMs = 15000);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void stop();

  std::string name_;
  std::string logFile_;
  std::optional<e2e::Process> process_;
  std::string error_;
};

// Writes a file whole, readable by everyone (servers that drop to another
// user read their configuration after that). False on failure.
bool writeText(const std::string& path, const std::string& text);

}  // namespace tovran::real
