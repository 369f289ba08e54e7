/*
 * Runs the openssl command to build a small certificate set on disk and keeps the resulting paths
 * for callers. The constructor makes the two authorities first, then has the first one sign three
 * server certificates, and last puts that authority in a directory that openssl can search by
 * hash. The steps share error_: the first one that fails writes it and the chain stops there, so
 * ok() holds only when no step reported a failure.
 */
#include "certificates.hpp"

#include <filesystem>

#include "daemon.hpp"
#include "harness.hpp"

namespace tovran::real {

namespace {
const std::string kOpenssl = "/usr/bin/openssl";
// Small, quick keys: P-256.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};
}  // namespace

Certificates::Certificates(const std::string& directory) {
  if (std::string missing = missingProgram(kOpenssl, "openssl"); !missing.empty()) {
    error_ = missing;
    return;
  }
  std::filesystem::create_directories(directory);
  hashedDirectory_ = directory + "/hashed";
  emptyDirectory_ = directory + "/empty";
  std::filesystem::create_directories(hashedDirectory_);
  std::filesystem::create_directories(emptyDirectory_);
  // The order matters: makeServer signs with authority_, which the first call fills in. Because ||
  // stops at the first failure, error_ keeps the message of the step that caused it.
  if (!makeAuthority(directory, "ca", authority_, authorityKey_) ||
      !makeAuthority(directory, "other-ca", otherAuthority_, otherAuthorityKey_) ||
      !makeServer(directory, "loopback", "IP:127.0.0.1,IP:::1,DNS:localhost", 2, 1, authorityKey_,
                  loopback_) ||
      !makeServer(directory, "expired", "IP:127.0.0.1,IP:::1,DNS:localhost", -1, 2, authorityKey_,
                  expired_) ||
      !makeServer(directory, "other-host", "DNS:other.example.test", 2, 3, authorityKey_,
                  otherHost_)) {
    return;
  }
  std::error_code ignored;
  std::filesystem::copy_file(authority_, hashedDirectory_ + "/tovran-test-ca.pem", ignored);
  // rehash adds a link named after the hash of the certificate's subject, the name OpenSSL looks
  // up in a certificate directory. The copy must already be there, or there is nothing to link.
  openssl(directory, {"rehash", hashedDirectory_});
}

bool Certificates::openssl(const std::string& directory, const std::vector<std::string>& args) {
  e2e::RunOptions o;
  o.program = kOpenssl;
  o.args = args;
  o.cwd = directory;
  const e2e::RunResult r = e2e::run(o);
  if (r.exitStatus == 0) return true;
  std::string line = "openssl";
  for (const std::string& a : args) line += " " + a;
  error_ = line + " failed: " + r.err + r.spawnError;
  return false;
}

bool Certificates::makeAuthority(const std::string& directory, const std::string& name,
                                 std::string& pem, std::string& key) {
  pem = directory + "/" + name + ".pem";
  key = directory + "/" + name + ".key";
  std::vector<std::string> args = {"req", "-x509"};
  args.insert(args.end(), kNewKey.begin(), kNewKey.end());
  args.insert(args.end(),
              {"-keyout", key, "-out", pem, "-days", "2", "-subj", "/CN=tovran test " + name});
  return openssl(directory, args);
}

bool Certificates::makeServer(const std::string& directory, const std::string& name,
                              const std::string& names, int days, int serial,
                              const std::string& caKey, KeyPair& pair) {
  pair.certificate = directory + "/" + name + ".pem";
  pair.key = directory + "/" + name + ".key";
  const std::string request = directory + "/" + name + ".csr";
  // The host names go in a file because "x509 -req" takes extensions from -extfile, not from the
  // request, unless told to copy them.
  const std::string extensions = directory + "/" + name + ".ext";
  if (!writeText(extensions, "subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\n")) {
    error_ = "cannot write " + extensions;
    return false;
  }
  std::vector<std::string> args = {"req", "-new"};
  args.insert(args.end(), kNewKey.begin(), kNewKey.end());
  args.insert(args.end(), {"-keyout", pair.key, "-out", request, "-subj", "/CN=" + name});
  // A negative number of days makes a certificate that ended before it
  // began: expired at once.
  return openssl(directory, args) &&
         openssl(directory, {"x509", "-req", "-in", request, "-CA", authority_, "-CAkey", caKey,
                             "-set_serial", std::to_string(serial), "-days", std::to_string(days),
                             "-extfile", extensions, "-out", pair.certificate});
}

}  // namespace tovran::real
