/*
 * Starts the service as a child process, takes its API address from the export line it prints, and
 * ends it on destruction.
 */
#include "dev_service_process.hpp"

#include <signal.h>

#include <utility>

namespace tovran::e2e {

DevServiceProcess::DevServiceProcess(const std::string& program, std::vector<std::string> switches,
                                     int waitMs)
    : waitMs_(waitMs) {
  RunOptions o;
  o.program = program;
  o.args = std::move(switches);
  process_.emplace(o);
  // "tovrane-dev-service listening on http://127.0.0.1:PORT/api (...)\n"
  // "export TOVRANE_API_URL=http://127.0.0.1:PORT/api\n"
  const std::string lead = "export TOVRANE_API_URL=";
  // The line before the export line has /api followed by a space, so it cannot satisfy the second
  // wait. If either wait fails, api_ stays empty.
  if (!process_->readStdoutUntil("\n" + lead, waitMs) ||
      !process_->readStdoutUntil("/api\n", waitMs)) {
    return;
  }
  const std::string& out = process_->stdoutSoFar();
  const std::size_t at = out.find("\n" + lead) + 1 + lead.size();
  api_ = out.substr(at, out.find('\n', at) - at);
}

DevServiceProcess::~DevServiceProcess() {
  process_->signal(SIGTERM);
  process_->wait(waitMs_);
}

std::string DevServiceProcess::port() const {
  const std::size_t colon = api_.rfind(':');
  if (colon == std::string::npos || !api_.ends_with("/api")) return {};
  // With port 8080 the last colon is at 16 and the size is 25, leaving 25 - 16 - 1 - 4 = 4
  // characters.
  return api_.substr(colon + 1, api_.size() - colon - 1 - 4);
}

}  // namespace tovran::e2e
