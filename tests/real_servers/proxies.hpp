// The two proxies the tests send the program through, each with its own
// configuration, pid file and logs under the run's directory.
//   Squid      basic proxy authentication (its basic_ncsa_auth helper and
//              an htpasswd file), plain requests and CONNECT; no cache.
//   Tinyproxy  no authentication, plain requests and CONNECT.
#pragma once

#include <optional>
#include <string>

#include "daemon.hpp"

namespace tovran::real {

// The one account squid knows, and the password as it stands in a proxy
// URL (percent-encoded).
inline const std::string kProxyUser = "proxy-user";
inline const std::string kProxyPassword = "p@ss:w/rd%";
inline const std::string kProxyPasswordInUrl = "p%40ss%3Aw%2Frd%25";

class Squid {
 public:
  Squid(const std::string& directory, int port);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // "http://127.0.0.1:PORT", or with user and password ("USER:PASS@").
  std::string url(const std::string& credentials = "") const;
  // The access log: one line per request, CONNECT lines among them.
  std::string accessLog() const;

 private:
  std::string directory_;
  int port_;
  std::optional<Daemon> daemon_;
  std::string error_;
};

class Tinyproxy {
 public:
  Tinyproxy(const std::string& directory, int port);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::string url(const std::string& credentials = "") const;
  std::string log() const;

 private:
  std::string directory_;
  int port_;
  std::optional<Daemon> daemon_;
  std::string error_;
};

// How many lines of `log` hold "CONNECT " and `target` ("HOST:PORT").
int connectsTo(const std::string& log, const std::string& target);

}  // namespace tovran::real
