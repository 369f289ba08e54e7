#include "curl.hpp"

#include "harness.hpp"

namespace tovran::support {

CurlResult runCurl(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& env, int timeoutMs,
                   const std::string& cwd) {
  e2e::RunOptions o;
  o.program = kCurlPath;
  // -q first: no .curlrc.
  o.args = {"-q", "-sS"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.env = env;
  o.timeoutMs = timeoutMs;
  o.cwd = cwd;
  const e2e::RunResult r = e2e::run(o);
  CurlResult out;
  out.exitStatus = r.exitStatus;
  out.out = r.out;
  out.timedOut = r.timedOut;
  // "curl: (60) SSL certificate problem: ...\n" (and a hint on more lines).
  const std::size_t close = r.err.find(") ");
  if (r.err.starts_with("curl: (") && close != std::string::npos) {
    out.error = r.err.substr(close + 2, r.err.find('\n') - close - 2);
  }
  return out;
}

}  // namespace tovran::support
