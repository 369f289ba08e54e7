// nginx as the tests run it: a configuration of its own under the run's
// directory, and an access log that records what each request carried.
//
// The servers, each on its own free port:
//   plain    HTTP/1.1 on 127.0.0.1 and ::1
//   other    HTTP/1.1 on 127.0.0.1: another origin for redirects
//   tls12    TLS 1.2 only, HTTP/2 offered
//   tls13    TLS 1.3 only, HTTP/2 offered, on 127.0.0.1 and ::1
//   expired  TLS with a certificate that has expired
//   wrongHost TLS with a certificate for another host name
// Each serves the same paths:
//   /api/...                the demo service, behind nginx
//   /gzip/api/...           the same, gzip-compressed by nginx
//   /chunked/api/...        the same, sent chunked by nginx
//   /landed/TAG/api/...     the demo service (where redirects land; TAG
//                           tells the rows apart in the log)
//   /faulty/MODE/...        the faulty upstream, unbuffered
//   /small/MODE/...         the same through 1 KiB buffers, gzip-compressed
//                           and chunked by nginx
//   /same/CODE/...          CODE to /landed/same-CODE/... on this origin
//   /other/CODE/...         CODE to /landed/other-CODE/... on `other`
//   /tohttp/CODE/...        CODE to http://.../landed/tohttp-CODE/... on
//                           `plain`
//   /up/...                 302 to https://.../down/... on `tls13`
//   /down/...               307 to http://.../landed/down/... on `plain`
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "certificates.hpp"
#include "daemon.hpp"

namespace tovran::real {

struct NginxPorts {
  int plain = 0, other = 0, tls12 = 0, tls13 = 0, expired = 0, wrongHost = 0;
};

// One line of the access log: what one request carried and how it was
// answered. Absent values are empty.
struct LoggedRequest {
  int port = 0;
  std::string address;   // the address nginx was reached on
  std::string protocol;  // "HTTP/1.1", "HTTP/2.0"
  std::string tls;       // "TLSv1.2", "TLSv1.3", or empty
  std::string method, uri;
  std::string authorization, proxyAuthorization;
  std::string contentType, contentLength, body;
  std::string via, userAgent;
  std::string contentEncoding, transferEncoding;  // of the answer
  int status = 0;
};

class Nginx {
 public:
  // Starts nginx under `directory` with the servers above; the demo
  // service listens on `servicePort`, the faulty upstream on
  // `upstreamPort`.
  Nginx(const std::string& directory, const NginxPorts& ports, int servicePort, int upstreamPort,
        const Certificates& certificates);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const NginxPorts& ports() const { return ports_; }

  // Every request logged so far, in the order nginx finished them.
  std::vector<LoggedRequest> requests() const;
  // The requests that `match`, once there are at least `atLeast` of them
  // (nginx writes a line when it has answered, which may be a moment
  // after the client has read the answer, and later still on a loaded
  // machine), or after `timeoutMs` whatever there are. By default the wait
  // is bounded by the longest time the harness lets a run take: only a
  // failing check waits that long.
  std::vector<LoggedRequest> requestsWhere(const std::function<bool(const LoggedRequest&)>& match,
                                           std::size_t atLeast = 1,
                                           std::optional<int> timeoutMs = std::nullopt) const;

 private:
  std::string logFile_;
  NginxPorts ports_;
  std::optional<Daemon> daemon_;
  std::string error_;
};

// The log line's fields (tab-separated, JSON escapes) read back.
std::optional<LoggedRequest> parseLogLine(const std::string& line);

}  // namespace tovran::real
