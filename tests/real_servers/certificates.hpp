// Throw-away certificates made with the openssl command at test time: a
// certificate authority, server certificates it signs (one for the
// loopback addresses and "localhost", one that has expired, one for
// another host name), an unrelated authority, and a hashed directory of
// the first authority for SSL_CERT_DIR.
#pragma once

#include <string>
#include <vector>

namespace tovran::real {

struct KeyPair {
  std::string certificate, key;
};

class Certificates {
 public:
  // Makes everything under `directory`; `error()` says what failed.
  explicit Certificates(const std::string& directory);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The authority's certificate (PEM), for SSL_CERT_FILE.
  const std::string& authority() const { return authority_; }
  // An authority that signed none of the servers' certificates.
  const std::string& otherAuthority() const { return otherAuthority_; }
  // A directory that holds the authority under its hash name, for
  // SSL_CERT_DIR, and one that holds no certificate at all.
  const std::string& hashedDirectory() const { return hashedDirectory_; }
  const std::string& emptyDirectory() const { return emptyDirectory_; }

  // For 127.0.0.1, ::1 and localhost.
  const KeyPair& loopback() const { return loopback_; }
  // The same names, but no longer valid.
  const KeyPair& expired() const { return expired_; }
  // Valid, for another host name only.
  const KeyPair& otherHost() const { return otherHost_; }

 private:
  bool openssl(const std::string& directory, const std::vector<std::string>& args);
  bool makeAuthority(const std::string& directory, const std::string& name, std::string& pem,
                     std::string& key);
  bool makeServer(const std::string& directory, const std::string& name, const std::string& names,
                  int days, int serial, const std::string& caKey, KeyPair& pair);

  std::string authority_, authorityKey_, otherAuthority_, otherAuthorityKey_;
  std::string hashedDirectory_, emptyDirectory_;
  KeyPair loopback_, expired_, otherHost_;
  std::string error_;
};

}  // namespace tovran::real
