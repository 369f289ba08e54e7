// Where the certificates that a call trusts are read from. Verification
// itself is always on; only the places are chosen here.
#pragma once

#include <optional>
#include <string>

namespace tovran::account_service {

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

}  // namespace tovran::account_service
