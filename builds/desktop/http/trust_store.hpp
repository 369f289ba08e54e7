// Where the certificates that a call trusts are read from. Verification
// itself is always on; only the places are chosen here.
#pragma once

#include <optional>
#include <string>

#include "common/result.hpp"

namespace tovran::http {

// The values of CURLOPT_CAINFO (the bundle file) and CURLOPT_CAPATH (the
// hashed directory) for one call. nullopt leaves libcurl's built-in
// default in place; an empty text sets none.
struct TrustStore {
  std::optional<std::string> bundleFile;
  std::optional<std::string> directory;

  bool operator==(const TrustStore&) const = default;
};

// SSL_CERT_FILE (`certFile`) replaces only the built-in bundle file and
// SSL_CERT_DIR (`certDir`) only the built-in directory, as in OpenSSL;
// unset or empty, each leaves its default. With neither set, and a
// built-in directory known, the directory is used alone: it opens just
// the issuer's file, where the bundle would be parsed whole on every call.
TrustStore chooseTrustStore(const char* certFile, const char* certDir, bool builtInDirectory);

// The same choice from this process's SSL_CERT_FILE and SSL_CERT_DIR.
TrustStore trustStoreFromEnvironment(bool builtInDirectory);

// Nothing when the places that the environment named can be read
// safely; else why not. The TLS library opens them with a blocking read that no
// time-out ends, so a FIFO or a device there would hold the call forever:
// the bundle file must be a regular file; each directory of SSL_CERT_DIR
// (a list separated by ":") a directory whose certificate entries (named
// HASH.N or HASH.rN) are regular files. What does not exist is left to
// the TLS library, which reports it. The built-in places are not checked.
Result<void> checkTrustStoreEntries(const TrustStore& store);

}  // namespace tovran::http
