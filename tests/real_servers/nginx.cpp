/*
 * Turns a set of ports and certificates into a complete nginx configuration, starts nginx on it,
 * and reads its access log back as structured requests. The constructor checks for the program,
 * writes the configuration, starts the server and tries its ports, in that order; a failed step
 * leaves its text in the error. The log format and parseLogLine are two halves of one contract:
 * sixteen tab-separated fields in a fixed order, so a change to one needs the same change to the
 * other. The log file is the only link between the running server and the queries, which read it
 * afresh at each call.
 */
#include "nginx.hpp"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "command_runner.hpp"
#include "files.hpp"

namespace tovran::real {

namespace {

const std::string kNginx = "/usr/sbin/nginx";
// For each code routes() writes a /same/, an /other/ and a /tohttp/ location, so a code added here
// is served by all servers at once.
const int kCodes[] = {301, 302, 303, 307, 308};

// The fields parseLogLine reads, in order.
const char* const kLogFormat =
    "'$server_port\\t$server_addr\\t$server_protocol\\t$ssl_protocol\\t$request_method\\t"
    "$request_uri\\t$http_authorization\\t$http_proxy_authorization\\t$content_type\\t"
    "$content_length\\t$request_body\\t$http_via\\t$http_user_agent\\t"
    "$sent_http_content_encoding\\t$sent_http_transfer_encoding\\t$status'";

// Has no trailing slash, and routes() depends on that: nginx passes the request path on unchanged
// when proxy_pass names no path, but replaces the matched prefix once a "/" follows the port.
std::string loopback(int port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

// The locations every server has (see nginx.hpp).
std::string routes(const NginxPorts& p, int service, int upstream) {
  const std::string dev = loopback(service);
  std::ostringstream s;
  // /api/ and /faulty/ keep their path, while the "/" after the address strips the prefix of
  // /gzip/ and /chunked/: /gzip/api/x reaches the service as /api/x. /landed/ does the same by its
  // capture, and its tag is exactly one path segment, so /landed/same-301/api/x also becomes
  // /api/x.
  s << "    location /api/ { proxy_pass " << dev << "; }\n"
    << "    location /gzip/ { gzip on; gzip_types application/json; gzip_min_length 1;\n"
    << "      gzip_proxied any; proxy_pass " << dev
    << "/; }\n"
    // A filter that changes nothing, but leaves the length unknown: nginx
    // sends the answer chunked.
    << "    location /chunked/ { sub_filter_types application/json;\n"
    << "      sub_filter \"text-that-no-answer-holds\" \"\"; proxy_pass " << dev << "/; }\n"
    << "    location ~ ^/landed/[^/]+(/.*)$ { proxy_pass " << dev << "$1; }\n"
    << "    location /faulty/ { proxy_pass " << loopback(upstream)
    << "; proxy_buffering off; }\n"
    // The faulty upstream's answers passed on as they arrive, through
    // buffers of 1 KiB, gzip-compressed and so chunked: many small pieces.
    << "    location /small/ { proxy_pass " << loopback(upstream)
    << "/faulty/; proxy_buffering off;\n"
    << "      proxy_buffer_size 1k; gzip on; gzip_types application/json; gzip_min_length 1;\n"
    << "      gzip_proxied any; gzip_buffers 2 1k; }\n";
  // For 301, /same/301/api/x leads to /landed/same-301/api/x. That target has no host, so nginx
  // completes it with the origin the request came in on; the other two name their origin in full.
  // The code is part of the tag, which keeps each redirect distinct in the log.
  for (const int code : kCodes) {
    const std::string c = std::to_string(code);
    s << "    location ~ ^/same/" << c << "(/.*)$ { return " << c << " /landed/same-" << c
      << "$1; }\n"
      << "    location ~ ^/other/" << c << "(/.*)$ { return " << c << " " << loopback(p.other)
      << "/landed/other-" << c << "$1; }\n"
      << "    location ~ ^/tohttp/" << c << "(/.*)$ { return " << c << " " << loopback(p.plain)
      << "/landed/tohttp-" << c << "$1; }\n";
  }
  // A chain that changes scheme on the way: /up/api/x gives a 302 to /down/api/x under TLS 1.3,
  // and the 307 there leads to /landed/down/api/x in plain HTTP.
  s << "    location ~ ^/up(/.*)$ { return 302 https://127.0.0.1:" << p.tls13 << "/down$1; }\n"
    << "    location ~ ^/down(/.*)$ { return 307 " << loopback(p.plain) << "/landed/down$1; }\n";
  return s.str();
}

// The protocols go into ssl_protocols as they stand, so several are separated by spaces, as in
// "TLSv1.2 TLSv1.3".
std::string tlsServer(const std::vector<std::string>& listens, const std::string& protocols,
                      const KeyPair& pair, const std::string& routes) {
  std::ostringstream s;
  s << "  server {\n";
  // http2 on the listen line only offers HTTP/2 in the TLS handshake; a client that does not ask
  // for it is served HTTP/1.1 on the same port.
  for (const std::string& l : listens) s << "    listen " << l << " ssl http2;\n";
  s << "    ssl_protocols " << protocols << ";\n"
    << "    ssl_certificate " << pair.certificate << ";\n"
    << "    ssl_certificate_key " << pair.key << ";\n"
    << routes << "  }\n";
  return s.str();
}

std::string plainServer(const std::vector<std::string>& listens, const std::string& routes) {
  std::ostringstream s;
  s << "  server {\n";
  for (const std::string& l : listens) s << "    listen " << l << ";\n";
  s << routes << "  }\n";
  return s.str();
}

// nginx started as root hands its workers to another user unless told
// otherwise; they stay with this one.
std::string userLine() {
  // Without root nginx cannot change users and ignores the directive with a warning, so none is
  // written.
  if (::geteuid() != 0) return "";
  const passwd* user = ::getpwuid(::geteuid());
  const group* grp = ::getgrgid(::getegid());
  // A user or group ID without a name cannot be written into the directive; nginx then uses its
  // default user.
  if (user == nullptr || grp == nullptr) return "";
  return "user " + std::string(user->pw_name) + " " + grp->gr_name + ";\n";
}

std::string configuration(const std::string& dir, const NginxPorts& p, int service, int upstream,
                          const Certificates& certs) {
  // Built once and pasted into all six servers, so they differ only in address, protocol and
  // certificate, and a path means the same on each.
  const std::string r = routes(p, service, upstream);
  const auto at = [](const std::string& host, int port) {
    return host + ":" + std::to_string(port);
  };
  std::ostringstream s;
  // With daemon off, the process that gets started is itself the master whose ID lands in
  // nginx.pid, not a launcher that forks and exits.
  s << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
    << userLine() << "pid " << dir << "/nginx.pid;\n"
    << "error_log " << dir << "/error.log info;\n"
    << "events { worker_connections 1024; }\n"
    << "http {\n"
    << "  default_type application/octet-stream;\n";
  // nginx creates these directories when it starts, in built-in places unless told otherwise, and
  // those may not be writable for this user.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    s << "  " << temp << "_temp_path " << dir << "/" << temp << ";\n";
  }
  // escape=json writes a tab inside a value as \t, so a raw tab can only be a separator, and it
  // leaves an absent value empty where the default escaping would log "-".
  s << "  log_format real escape=json " << kLogFormat << ";\n"
    << "  access_log " << dir
    << "/access.log real;\n"
    // Bodies stay in memory, so the log can show them.
    << "  client_body_buffer_size 1m;\n"
    << "  proxy_http_version 1.1;\n"
    // The demo service never compresses: only /gzip/ does, in nginx.
    << "  proxy_set_header Accept-Encoding \"\";\n"
    << plainServer({at("127.0.0.1", p.plain), at("[::1]", p.plain)}, r)
    << plainServer({at("127.0.0.1", p.other)}, r)
    << tlsServer({at("127.0.0.1", p.tls12)}, "TLSv1.2", certs.loopback(), r)
    << tlsServer({at("127.0.0.1", p.tls13), at("[::1]", p.tls13)}, "TLSv1.3", certs.loopback(), r)
    << tlsServer({at("127.0.0.1", p.expired)}, "TLSv1.2 TLSv1.3", certs.expired(), r)
    << tlsServer({at("127.0.0.1", p.wrongHost)}, "TLSv1.2 TLSv1.3", certs.otherHost(), r) << "}\n";
  return s.str();
}

// Undoes nginx's escape=json: \" \\ \n \r \t \b \f and \u00XX.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u':
        if (i + 4 < s.size()) {
          out += static_cast<char>(std::strtol(s.substr(i + 1, 4).c_str(), nullptr, 16));
          i += 4;
        }
        break;
      // Covers \" and \\, and drops the backslash before any other letter.
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<LoggedRequest> parseLogLine(const std::string& line) {
  std::vector<std::string> f;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    // Splitting comes before unescaping; the other way round, a tab inside a body would start a
    // new field. For the last field tab is npos, and substr cuts the huge length down to what is
    // left. Two tabs in a row give an empty field, so positions hold.
    f.push_back(unescape(line.substr(from, tab - from)));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  // Refuses a line with a different number of fields, such as an empty one or one cut off before
  // its last tab, so the indexes below stay in range.
  if (f.size() != 16) return std::nullopt;
  LoggedRequest r;
  r.port = std::atoi(f[0].c_str());
  r.address = f[1];
  r.protocol = f[2];
  r.tls = f[3];
  r.method = f[4];
  r.uri = f[5];
  r.authorization = f[6];
  r.proxyAuthorization = f[7];
  r.contentType = f[8];
  r.contentLength = f[9];
  r.body = f[10];
  r.via = f[11];
  r.userAgent = f[12];
  r.contentEncoding = f[13];
  r.transferEncoding = f[14];
  r.status = std::atoi(f[15].c_str());
  return r;
}

Nginx::Nginx(const std::string& directory, const NginxPorts& ports, int servicePort,
             int upstreamPort, const Certificates& certificates)
    : logFile_(directory + "/access.log"), ports_(ports) {
  if (error_ = missingProgram(kNginx, "nginx"); !error_.empty()) return;
  std::filesystem::create_directories(directory);
  const std::string conf = directory + "/nginx.conf";
  if (!writeText(conf, configuration(directory, ports, servicePort, upstreamPort, certificates))) {
    error_ = "cannot write " + conf;
    return;
  }
  // -p, -c and -e: nothing of the system's nginx is read or written.
  daemon_.emplace(
      kNginx, std::vector<std::string>{"-p", directory, "-c", conf, "-e", directory + "/error.log"},
      directory, directory + "/output.log", ports.plain);
  // nginx usually gives its reason, such as a port already in use, in error.log, so that text is
  // added to the error; an unreadable log adds nothing.
  if (!daemon_->ok()) {
    error_ = daemon_->error() + "\nerror.log:\n" +
             support::readFile(directory + "/error.log").value_or("");
    return;
  }
  // The start was given only the plain port, so the other five are tried here. The loop runs to
  // its end, and with several silent ports the error names the last.
  for (const int port : {ports.other, ports.tls12, ports.tls13, ports.expired, ports.wrongHost}) {
    if (!acceptsConnections("127.0.0.1", port)) {
      error_ = "nginx does not listen on port " + std::to_string(port);
    }
  }
}

std::vector<LoggedRequest> Nginx::requests() const {
  std::vector<LoggedRequest> out;
  std::istringstream lines(support::readFile(logFile_).value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    // Lines that do not parse are skipped, and a log that cannot be read counts as no requests.
    if (auto r = parseLogLine(line)) out.push_back(std::move(*r));
  }
  return out;
}

std::vector<LoggedRequest> Nginx::requestsWhere(
    const std::function<bool(const LoggedRequest&)>& match, std::size_t atLeast,
    std::optional<int> timeoutMs) const {
  const int waitMs = timeoutMs.value_or(e2e::runLimitOf(e2e::Command::Connect));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // Each round rereads the whole log and collects from nothing, so no request is counted twice.
  // The deadline is checked after the reading, so even a time-out of 0 gets one look, and an
  // atLeast of 0 returns after the first. The poll without descriptors is a 20 ms pause.
  for (;;) {
    std::vector<LoggedRequest> out;
    for (LoggedRequest& r : requests()) {
      if (match(r)) out.push_back(std::move(r));
    }
    if (out.size() >= atLeast || std::chrono::steady_clock::now() > deadline) return out;
    ::poll(nullptr, 0, 20);
  }
}

}  // namespace tovran::real
