// Stand-ins for the account service and for broken networks, all on
// 127.0.0.1 with ports the kernel picks:
//   FakeService   scripted HTTP or HTTPS service that records every request
//                 and also serves as a plain HTTP forward proxy;
//   SilentServer  accepts connections and never answers;
//   closedPort()  a port where nothing listens.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovran::e2e {

// How the service answers one request.
struct Reply {
  int status = 200;
  std::string body{};
  // Empty: no Content-Type of our own. (The server library then labels a
  // non-empty body "text/plain"; only an empty body goes without one.)
  std::string contentType = "application/json";
  // Extra response headers, sent as given.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Waited before answering (cut short when the service stops).
  int delayMs = 0;
  // Send the body gzip-compressed with "Content-Encoding: gzip", whatever
  // the request's Accept-Encoding says. Otherwise bodies are sent as they
  // are, never compressed.
  bool gzip = false;
  // Answer with this Location (status 302 unless `status` is a 3xx).
  std::optional<std::string> redirectTo{};
  // Declare the whole body's Content-Length but send only this many bytes,
  // then close the connection.
  std::optional<std::size_t> cutAfterBytes{};
  // Send the headers (and cutAfterBytes bytes, if set), then hold the
  // connection open until the service stops. With an empty body the
  // response has no Content-Length and simply never ends.
  bool stallAfterHeaders = false;
};

struct RecordedRequest {
  std::string method;
  // URL-decoded path without the query. For an absolute-form target
  // ("GET http://host/api/x", as sent to a proxy) the path part of it.
  std::string path;
  // The request target exactly as it arrived, query included.
  std::string target;
  // host[:port] named by an absolute-form target or a CONNECT request;
  // empty for an ordinary origin-form request.
  std::string authority;
  // Header names lower-cased.
  std::multimap<std::string, std::string> headers;
  std::string body;
  // Client port of the connection the request came on.
  int remotePort = -1;

  // The first value of a header (name in any case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

class FakeService {
 public:
  enum class Transport { Http, Https };

  // Starts listening at once; check ok() before use.
  explicit FakeService(Transport transport = Transport::Http);
  // Listens on a chosen loopback port (0: any free one). A port another
  // program listens on is not shared: the service does not start.
  FakeService(Transport transport, int port);
  // Stops the service: delayed and stalled replies are released and open
  // connections are shut down, so this returns promptly.
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  bool ok() const;
  // Why the service could not start.
  const std::string& error() const;

  int port() const;
  // "http://127.0.0.1:PORT" (https for the HTTPS variant).
  std::string origin() const;
  // origin() + "/api": the API base the client is given.
  std::string baseUrl() const;
  // origin() + path.
  std::string url(std::string_view path) const;
  // The service used as an HTTP proxy: "http://127.0.0.1:PORT".
  std::string proxyUrl() const;
  // PEM file of the HTTPS variant's self-signed certificate (for
  // 127.0.0.1 and localhost); empty for HTTP.
  const std::string& certificatePath() const;

  // Answers `method` requests for `path` (the full path, e.g.
  // "/api/servers"; the query is ignored) with `reply`, replacing any
  // earlier script for them. Unscripted requests get 404 with no body.
  void route(std::string method, std::string path, Reply reply);
  // Answers successive requests with successive replies; the last one
  // repeats.
  void routeSequence(std::string method, std::string path, std::vector<Reply> replies);
  // Answers `method` requests for `path` with whatever `answer` makes of
  // each request (called on the service's threads, one request at a time).
  void routeHandler(std::string method, std::string path,
                    std::function<Reply(const RecordedRequest&)> answer);

  // Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // Those with this method and path.
  std::vector<RecordedRequest> requestsTo(std::string_view method, std::string_view path) const;
  void clearRequests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Accepts TCP connections, reads whatever arrives and never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool ok() const;
  int port() const;
  // "http://127.0.0.1:PORT" + path.
  std::string url(std::string_view path = "/api") const;
  // Connections accepted so far.
  std::size_t connections() const;
  // Bytes received so far on all connections.
  std::string received() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A loopback port reserved by a bound socket that does not listen:
// connecting to it is refused, and no other program can take it while
// this object lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(ClosedPort&& other) noexcept;
  ClosedPort& operator=(ClosedPort&& other) noexcept;
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path.
  std::string url(std::string_view path = "/api") const;

 private:
  int fd_ = -1;
  int port_ = -1;
};

ClosedPort closedPort();

// `in` as one gzip stream, or nullopt when zlib fails.
std::optional<std::string> gzipCompress(std::string_view in);
// The same with zlib framing, as Content-Encoding: deflate sends it.
std::optional<std::string> zlibCompress(std::string_view in);

}  // namespace tovran::e2e
