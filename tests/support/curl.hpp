// curl, the reference client of the tests that hold the program beside it,
// run the way the harness runs the program: a clean environment (no proxy
// or curlrc of the developer's), output captured, a time limit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovran::support {

// The curl every test runs.
inline const std::string kCurlPath = "/usr/bin/curl";

struct CurlResult {
  int exitStatus = -1;
  // What curl wrote on standard output (the body, or -w's text).
  std::string out;
  // curl's error message without its "curl: (N) " lead, or empty.
  std::string error;
  bool timedOut = false;
};

// Runs `curl -q -sS` followed by `args`, with `env` changing the clean
// environment (a value sets a variable, nullopt removes it), in `cwd`
// (the run's own scratch directory when empty), killed past `timeoutMs`.
CurlResult runCurl(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& env = {},
                   int timeoutMs = 20000, const std::string& cwd = {});

}  // namespace tovran::support
