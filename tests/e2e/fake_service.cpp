/*
 * Plays the far end of a client's connections: a scripted HTTP or HTTPS server, a listener that
 * accepts and reads but never answers, and a bound port on which nobody listens. In FakeService a
 * request comes from a library thread into handle(), which records it, picks the scripted reply
 * under the mutex and leaves the sending to answer(), where it may be delayed, cut short or
 * stalled. Tests set routes and read the log from their own thread through the same mutex.
 * Shutting down first sets the stopping flag, since handlers may be waiting on it, and only then
 * joins the listener.
 */
#include "fake_service.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "harness.hpp"

namespace tovran::e2e {

namespace {

std::string lowerCase(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can have.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string loopbackUrl(std::string_view scheme, int port, std::string_view path) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// The server adds these to every request it parses; no client sent them.
bool isServerAddedHeader(const std::string& name) {
  // The match is case-sensitive, so record() has to ask before it lower-cases the name.
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Threads started from a thread with SIGPIPE blocked inherit the mask, so a
// write to a connection the client dropped fails with EPIPE instead of
// ending the test.
void blockSigpipeInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Shuts down (without closing: the server still owns them) every
// connection this process accepted on 127.0.0.1:`port`, so server threads
// blocked reading or writing one return at once.
void shutdownAcceptedSockets(int port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this listing itself uses.
    if (end == entry->d_name || *end != '\0' || fd == dirFd) continue;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // An accepted socket keeps the listener's address and port as its local end. A client socket
    // in this same process has a local port of its own, so it is left alone.
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
        local.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
      continue;
    }
    int listening = 0;
    socklen_t optLen = sizeof listening;
    // The listening socket has the same local address; SO_ACCEPTCONN tells it apart, and it is
    // left for server->stop() to deal with.
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0 ||
        listening != 0) {
      continue;
    }
    ::shutdown(static_cast<int>(fd), SHUT_RDWR);
  }
  ::closedir(dir);
}

// ---------------------------------------------------------------- certificate

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct FileClose {
  // unique_ptr does not call its deleter for null, so a failed fopen never reaches fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Builds one extension from OpenSSL's configuration syntax. The certificate is both issuer and
// subject in the context because it signs itself. The value "hash" is computed from its public
// key, so the key must be set before that extension is added.
bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so `ext` is freed here whether or not it succeeded.
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

// Writes a fresh key and a self-signed certificate for 127.0.0.1 and
// localhost, valid from an hour ago for a day. Returns an error text, empty
// on success.
std::string makeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  if (!key) return "key generation failed";
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!cert) return "X509_new failed";

  unsigned char serialBytes[8];
  if (RAND_bytes(serialBytes, sizeof serialBytes) != 1) return "RAND_bytes failed";
  long serial = 0;
  // The first byte ends up highest. The mask then clears the sign bit, so the serial is never
  // negative: eight 0xFF bytes give 0x7fffffffffffffff.
  for (unsigned char b : serialBytes) serial = (serial << 8) | b;
  serial &= 0x7fffffffffffffffL;

  // Each certificate has a subject of its own (its serial number in the
  // unit name): a trust store that holds two of them finds each one's
  // issuer by name, as with two distinct certificate authorities.
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto cn = reinterpret_cast<const unsigned char*>("127.0.0.1");
  const auto org = reinterpret_cast<const unsigned char*>("tovran e2e fake service");
  const std::string unitText = "certificate " + std::to_string(serial);
  const auto unit = reinterpret_cast<const unsigned char*>(unitText.c_str());
  // Version 2 means X.509 v3, as the field counts from zero, and extensions need v3. The chain
  // runs in order: the name must be complete before it is copied to the issuer, because a
  // self-signed certificate has the same name in both places.
  if (X509_set_version(cert.get(), 2) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400) == nullptr ||
      X509_set_pubkey(cert.get(), key.get()) != 1 ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, org, -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, unit, -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1) {
    return "certificate fields";
  }
  if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !addExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
    return "certificate extensions";
  }
  // The signature covers the fields and extensions set above, so signing comes after them; a later
  // change would make it invalid.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return "signing failed";

  // Both files are flushed and closed when the function returns, before the caller gives their
  // paths to the SSL server. The key is written without a passphrase.
  std::unique_ptr<std::FILE, FileClose> certFile(std::fopen(certPath.c_str(), "w"));
  std::unique_ptr<std::FILE, FileClose> keyFile(std::fopen(keyPath.c_str(), "w"));
  if (!certFile || !keyFile || PEM_write_X509(certFile.get(), cert.get()) != 1 ||
      PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return "writing PEM files";
  }
  return {};
}

// These methods go through the library's routing to the handlers registered in the FakeService
// constructor; HEAD is served by the GET one. Keep the two in step: a method listed here but not
// registered there would never reach handle(), and so would be missing from the log.
bool isRoutedMethod(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "POST" || method == "PUT" ||
         method == "PATCH" || method == "DELETE" || method == "OPTIONS";
}

}  // namespace

namespace {

// `in` compressed whole with these window bits (gzip framing 15 + 16, zlib
// framing 15).
std::optional<std::string> compressWith(std::string_view in, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  // deflateBound gives the worst case for compressing everything in one call, so a single deflate
  // with Z_FINISH is enough. The string is then cut to the bytes written.
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> gzipCompress(std::string_view in) {
  return compressWith(in, 15 + 16);
}

std::optional<std::string> zlibCompress(std::string_view in) {
  return compressWith(in, 15);
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // Any spelling of the name works, since record() stores names in lower case.
  const auto it = headers.find(lowerCase(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// ---------------------------------------------------------------- FakeService

struct FakeService::Impl {
  Transport transport = Transport::Http;
  TempDir certDir;
  std::string certPath;
  std::unique_ptr<httplib::Server> server;
  // Stays -1 until binding succeeds; ok() wants a positive port as well as an empty error.
  int port = -1;
  std::string error;
  std::thread listener;
  // Set once listen_after_bind() has returned, even if it failed at once, so the loops in stop()
  // cannot wait for a server that will never run.
  std::atomic<bool> listenerDone{false};

  // What one route answers with. If `answer` is set it decides; otherwise `replies` go out in
  // turn, with `next` counting the requests served so far.
  struct Script {
    std::vector<Reply> replies;
    std::size_t next = 0;
    std::function<Reply(const RecordedRequest&)> answer;
  };
  // Guards `stopping`, `routes` and `log`, which the library's threads share with the test's
  // thread.
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Script> routes;
  std::vector<RecordedRequest> log;

  // Waits `d` or until the service stops.
  void pause(std::chrono::milliseconds d) {
    // The wait releases the mutex, so a delayed reply does not hold up other requests.
    std::unique_lock lock(mutex);
    stopped.wait_for(lock, d, [this] { return stopping; });
  }
  void waitForStop() {
    std::unique_lock lock(mutex);
    stopped.wait(lock, [this] { return stopping; });
  }

  RecordedRequest record(const httplib::Request& req) const {
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    rec.body = req.body;
    rec.remotePort = req.remote_port;
    rec.path = req.path;
    // CONNECT names a host and port instead of a path. The target serves as both authority and
    // path, so a route for it is registered under "host:port".
    if (req.method == "CONNECT") {
      rec.authority = req.target;
      rec.path = req.target;
    } else if (!rec.path.starts_with("/")) {
      // Absolute form, "scheme://authority/path": the server leaves the
      // whole URL in the path.
      const std::size_t scheme = rec.path.find("://");
      if (scheme != std::string::npos) {
        const std::string rest = rec.path.substr(scheme + 3);
        const std::size_t slash = rest.find('/');
        rec.authority = rest.substr(0, slash);
        rec.path = slash == std::string::npos ? "/" : rest.substr(slash);
      }
    }
    for (const auto& [name, value] : req.headers) {
      if (!isServerAddedHeader(name)) rec.headers.emplace(lowerCase(name), value);
    }
    return rec;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec = record(req);
    std::optional<Reply> scripted;
    {
      // Choosing and counting happen under one lock, so simultaneous requests to a route take
      // successive replies. A routeHandler callback runs under it as well, so it must not call
      // route(), requests() or other methods that take this mutex.
      std::lock_guard lock(mutex);
      const auto it = routes.find({rec.method, rec.path});
      if (it != routes.end() && it->second.answer) {
        scripted = it->second.answer(rec);
      } else if (it != routes.end() && !it->second.replies.empty()) {
        Script& script = it->second;
        // Past the end the last reply repeats: with two replies, `next` values 0, 1, 2, 3 pick
        // replies 0, 1, 1, 1.
        scripted = script.replies[std::min(script.next, script.replies.size() - 1)];
        ++script.next;
      }
      // Logged before the reply is sent, so a client that has its answer is already in the log.
      // Requests without a route are logged too.
      log.push_back(std::move(rec));
    }
    if (!scripted) {
      res.status = 404;
      return;
    }
    answer(*scripted, res);
  }

  void answer(const Reply& reply, httplib::Response& res) {
    // Runs without the mutex held, and stop() cuts the delay short.
    if (reply.delayMs > 0) pause(std::chrono::milliseconds(reply.delayMs));

    res.status = reply.status;
    if (reply.redirectTo) {
      // A redirect needs a 3xx status: 200 becomes 302, while 307 stays as scripted.
      if (reply.status < 300 || reply.status > 399) res.status = 302;
      res.set_header("Location", *reply.redirectTo);
    }
    for (const auto& [name, value] : reply.headers) res.headers.emplace(name, value);

    // Shared ownership, because the content provider runs after this method has returned.
    auto body = std::make_shared<std::string>(reply.body);
    if (reply.gzip) {
      std::optional<std::string> packed = gzipCompress(reply.body);
      if (!packed) {
        res.status = 500;
        res.set_content("gzip compression failed", "text/plain");
        return;
      }
      *body = std::move(*packed);
      res.set_header("Content-Encoding", "gzip");
    }

    if (body->empty() && !reply.stallAfterHeaders) {
      if (!reply.contentType.empty()) res.set_header("Content-Type", reply.contentType);
      return;  // the server sends Content-Length: 0
    }
    // Bodies always go through a content provider with a declared length:
    // the server then sends them as they are (it compresses only bodies
    // set directly) and a provider can stop short or hold the connection.
    if (body->empty()) {
      // No length is given here: with a declared length of zero there would be nothing to ask the
      // provider for, and so nothing to stall on.
      res.set_content_provider(reply.contentType, [this](std::size_t, httplib::DataSink&) {
        waitForStop();
        return false;
      });
    } else {
      // How many bytes really go out. For a body of 100 bytes, cutAfterBytes 30 gives 30 and 500
      // gives 100; without a cut, a stalled reply gives 0 and a plain one 100. A cut combined with
      // a stall sends its 30 bytes and then holds the connection.
      const std::size_t limit = reply.cutAfterBytes ? std::min(*reply.cutAfterBytes, body->size())
                                : reply.stallAfterHeaders ? 0
                                                          : body->size();
      const bool stall = reply.stallAfterHeaders;
      // The full size is declared even when `limit` is smaller, so the client can tell that the
      // body was cut off.
      res.set_content_provider(body->size(), reply.contentType,
                               [this, body, limit, stall](std::size_t offset, std::size_t length,
                                                          httplib::DataSink& sink) {
                                 // The library asks again with a higher offset until it has the
                                 // declared length. A whole reply therefore ends here, and the
                                 // lines below run only when `limit` is smaller than the body.
                                 if (offset < limit)
                                   return sink.write(body->data() + offset,
                                                     std::min(length, limit - offset));
                                 if (stall) waitForStop();
                                 return false;  // ends the response early: the connection is closed
                               });
    }
    // Setting the provider also set this header, so it is taken out again when the reply names no
    // type.
    if (reply.contentType.empty()) res.headers.erase("Content-Type");
  }

  void stop() {
    {
      // Setting the flag under the mutex means no handler can miss the wake-up between checking
      // the flag and going to sleep.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    stopped.notify_all();
    // There is no thread when the constructor gave up early, and then `server` may still be null.
    if (!listener.joinable()) return;
    // stop() does nothing until the accept loop runs.
    while (!listenerDone && !server->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server->stop();
    // Connections still open (kept alive, stalled, half-sent) would hold
    // the server's threads until their time-outs.
    while (!listenerDone) {
      // Repeated, because a connection accepted just before the stop can appear after one pass has
      // read the directory.
      shutdownAcceptedSockets(port);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    listener.join();
  }
};

FakeService::FakeService(Transport transport) : FakeService(transport, 0) {}

// Port 0 asks for any free port. Failures do not throw: they leave a text in `error`, and the
// listener thread is not started, so callers check ok() first.
FakeService::FakeService(Transport transport, int port) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.transport = transport;
  if (transport == Transport::Https) {
    if (s.certDir.path().empty()) {
      s.error = "cannot make a directory for the certificate";
      return;
    }
    s.certPath = s.certDir.file("cert.pem");
    const std::string keyPath = s.certDir.file("key.pem");
    s.error = makeSelfSignedCertificate(s.certPath, keyPath);
    if (!s.error.empty()) return;
    s.server = std::make_unique<httplib::SSLServer>(s.certPath.c_str(), keyPath.c_str());
  } else {
    s.server = std::make_unique<httplib::Server>();
  }
  if (!s.server->is_valid()) {
    s.error = "server setup failed";
    return;
  }

  // Capturing Impl by reference works because it stays at one heap address and the destructor
  // joins the listener before freeing it.
  const httplib::Server::Handler handler = [&s](const httplib::Request& req,
                                                httplib::Response& res) { s.handle(req, res); };
  // The patterns match every path; the real choice of route is made in handle() from its own
  // table.
  s.server->Get(".*", handler)
      .Post(".*", handler)
      .Put(".*", handler)
      .Patch(".*", handler)
      .Delete(".*", handler)
      .Options(".*", handler);
  // CONNECT and other methods the server does not route: answered before
  // routing (their bodies, if any, are not read).
  s.server->set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    // Unhandled lets the library go on to the registrations above; Handled sends what handle() put
    // in the response.
    if (isRoutedMethod(req.method)) return httplib::Server::HandlerResponse::Unhandled;
    s.handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  s.server->set_read_timeout(5).set_write_timeout(5).set_keep_alive_timeout(5);
  // The server library's own default also sets SO_REUSEPORT, which lets a
  // second listener share a port and take half of its connections.
  // SO_REUSEADDR alone still allows a restart on a port whose old
  // connections linger, but never two listeners.
  s.server->set_socket_options([](int fd) {
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // Cleared so that an error left by some earlier call is not reported as the reason if binding
  // fails without setting errno.
  errno = 0;
  if (port > 0) {
    s.port = s.server->bind_to_port("127.0.0.1", port) ? port : -1;
  } else {
    s.port = s.server->bind_to_any_port("127.0.0.1");
  }
  if (s.port <= 0) {
    // Saved at once, since building the message could change errno.
    const int e = errno;
    s.error = "cannot listen on 127.0.0.1:" + (port > 0 ? std::to_string(port) : "any port") +
              (e != 0 ? ": " + std::string(std::strerror(e)) : "");
    s.port = -1;
    return;
  }
  // Binding is already done, so port() and the URLs are known before this thread gets to run.
  s.listener = std::thread([&s] {
    // Must come before listen_after_bind(), which starts the worker threads that inherit the mask.
    blockSigpipeInThisThread();
    s.server->listen_after_bind();
    s.listenerDone = true;
  });
}

FakeService::~FakeService() {
  impl_->stop();
}

bool FakeService::ok() const {
  return impl_->error.empty() && impl_->port > 0;
}
const std::string& FakeService::error() const {
  return impl_->error;
}
int FakeService::port() const {
  return impl_->port;
}

std::string FakeService::origin() const {
  return loopbackUrl(impl_->transport == Transport::Https ? "https" : "http", impl_->port, "");
}
std::string FakeService::baseUrl() const {
  return origin() + "/api";
}
std::string FakeService::url(std::string_view path) const {
  return origin() + std::string(path);
}
std::string FakeService::proxyUrl() const {
  return loopbackUrl("http", impl_->port, "");
}
// Empty for an Http service.
const std::string& FakeService::certificatePath() const {
  return impl_->certPath;
}

void FakeService::route(std::string method, std::string path, Reply reply) {
  routeSequence(std::move(method), std::move(path), {std::move(reply)});
}

void FakeService::routeHandler(std::string method, std::string path,
                               std::function<Reply(const RecordedRequest&)> answer) {
  std::lock_guard lock(impl_->mutex);
  // Replaces what the route had before, so a sequence set earlier no longer counts.
  impl_->routes[{std::move(method), std::move(path)}] = Impl::Script{{}, 0, std::move(answer)};
}

// Replaces the whole script for this method and path, starting at its first reply. With an empty
// list the route answers 404, like one that was never set.
void FakeService::routeSequence(std::string method, std::string path, std::vector<Reply> replies) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = Impl::Script{std::move(replies), 0, {}};
}

// Returns a copy made under the lock, so a test can walk through it while more requests arrive.
std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<RecordedRequest> FakeService::requestsTo(std::string_view method,
                                                     std::string_view path) const {
  std::vector<RecordedRequest> out;
  std::lock_guard lock(impl_->mutex);
  for (const RecordedRequest& r : impl_->log) {
    // Compares with the path as record() stored it, so an absolute-form request is found by its
    // path alone.
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

void FakeService::clearRequests() {
  // Only the log is emptied; routes keep their place in their sequences.
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

// ---------------------------------------------------------------- SilentServer

struct SilentServer::Impl {
  int listenFd = -1;
  // An eventfd that the destructor writes to, to get serve() out of its endless poll.
  int wakeFd = -1;
  int port = -1;
  std::thread thread;
  // Guards `accepted` and `received`; the open connections are local to serve() and need no lock.
  mutable std::mutex mutex;
  std::size_t accepted = 0;
  std::string received;

  void serve() {
    std::vector<int> conns;
    for (;;) {
      // Rebuilt each round because the connections change. Slots 0 and 1 are fixed, so connections
      // start at index 2.
      std::vector<pollfd> fds{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
      for (int c : conns) fds.push_back({c, POLLIN, 0});
      // After EINTR the revents are still the zeros set above, so the round does nothing and polls
      // again.
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        // Non-blocking, so a read that finds no data returns EAGAIN instead of holding up the one
        // thread that serves all connections.
        const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) {
          conns.push_back(c);
          std::lock_guard lock(mutex);
          ++accepted;
        }
      }
      // A connection accepted in this round is not yet in `fds`; it gets its turn in the next one.
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard lock(mutex);
          // Bytes from all connections go into one string in the order they are read.
          received.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          ::close(fds[i].fd);
          // Looked up by value, since positions in `fds` and `conns` no longer match once one has
          // been erased.
          conns.erase(std::find(conns.begin(), conns.end(), fds[i].fd));
        }
      }
    }
    for (int c : conns) ::close(c);
  }
};

SilentServer::SilentServer() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  s.wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (s.listenFd < 0 || s.wakeFd < 0) return;
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s.listenFd, 64) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return;
  }
  s.port = ntohs(addr.sin_port);
  s.thread = std::thread([&s] { s.serve(); });
}

SilentServer::~SilentServer() {
  Impl& s = *impl_;
  if (s.thread.joinable()) {
    // An eventfd write takes eight bytes, and a non-zero count makes it readable. The join comes
    // before the closes below because serve() still uses both descriptors.
    const std::uint64_t one = 1;
    ssize_t ignored = ::write(s.wakeFd, &one, sizeof one);
    (void)ignored;
    s.thread.join();
  }
  if (s.listenFd >= 0) ::close(s.listenFd);
  if (s.wakeFd >= 0) ::close(s.wakeFd);
}

bool SilentServer::ok() const {
  // The thread starts only after every setup step has worked, so this one check covers them all.
  return impl_->thread.joinable();
}
int SilentServer::port() const {
  return impl_->port;
}
std::string SilentServer::url(std::string_view path) const {
  return loopbackUrl("http", impl_->port, path);
}
std::size_t SilentServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}
std::string SilentServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

// ---------------------------------------------------------------- ClosedPort

ClosedPort::ClosedPort() {
  // The socket is bound but never listens: connections to the port are refused, and holding it
  // keeps the kernel from giving the port to someone else.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so only one of the two objects closes the descriptor.
ClosedPort::ClosedPort(ClosedPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(std::exchange(other.port_, -1)) {}

ClosedPort& ClosedPort::operator=(ClosedPort&& other) noexcept {
  // Without this check, assigning an object to itself would close its own descriptor.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = std::exchange(other.port_, -1);
  }
  return *this;
}

std::string ClosedPort::url(std::string_view path) const {
  return loopbackUrl("http", port_, path);
}

// The port is held only while the returned object lives, so the caller has to keep it for as long
// as the port must stay closed.
ClosedPort closedPort() {
  return ClosedPort();
}

}  // namespace tovran::e2e
