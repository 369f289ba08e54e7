// A running tovrane-dev-service, started as the README starts it: on a free
// port unless its switches name one. It is ready once it has printed its
// export line; it is stopped with SIGTERM, as Ctrl+C or `kill` stop it,
// when this object goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"

namespace tovran::e2e {

class DevServiceProcess {
 public:
  // Starts PROGRAM (the service's binary) with SWITCHES and waits up to
  // WAIT_MS for its export line.
  DevServiceProcess(const std::string& program, std::vector<std::string> switches, int waitMs);
  ~DevServiceProcess();
  DevServiceProcess(const DevServiceProcess&) = delete;
  DevServiceProcess& operator=(const DevServiceProcess&) = delete;

  // Whether it printed its export line.
  bool ok() const { return !api_.empty(); }
  // The value of that line: http://127.0.0.1:PORT/api.
  const std::string& api() const { return api_; }
  // PORT, from that value.
  std::string port() const;
  // What it printed so far, on standard output and on standard error.
  const std::string& printed() const { return process_->stdoutSoFar(); }
  const std::string& complaints() const { return process_->stderrSoFar(); }
  // The process itself, for a test that stops it and looks at how it ended.
  Process& process() { return *process_; }

 private:
  std::optional<Process> process_;
  std::string api_;
  int waitMs_;
};

}  // namespace tovran::e2e
