/*
 * Turns two environment values into a TrustStore, and checks what such a store names by file type
 * alone, without opening a certificate file. The check takes the bundle file first, then the
 * directories in list order, and stops at the first problem, so one message comes back at most.
 */
#include "account_service/trust_store.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/escapes.hpp"

namespace tovran::account_service {

TrustStore chooseTrustStore(const char* certFile, const char* certDir, bool builtInDirectory) {
  const bool hasFile = certFile != nullptr && *certFile != '\0';
  const bool hasDir = certDir != nullptr && *certDir != '\0';
  TrustStore store;
  if (hasFile) store.bundleFile = certFile;
  if (hasDir) store.directory = certDir;
  // The empty text switches the bundle off, while `directory` stays nullopt and so keeps the
  // built-in one.
  if (!hasFile && !hasDir && builtInDirectory) store.bundleFile = std::string();
  return store;
}

TrustStore trustStoreFromEnvironment(bool builtInDirectory) {
  return chooseTrustStore(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"),
                          builtInDirectory);
}

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A certificate or revocation list entry of a hashed directory: eight
// lower-case hex digits, ".", an optional "r", then digits.
bool isHashedName(std::string_view name) {
  // Ten is the shortest name: eight digits, the dot and one more digit, as in "1a2b3c4d.0".
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!isHexDigit(name[i])) return false;
  }
  std::string_view rest = name.substr(9);
  if (rest.starts_with('r')) rest.remove_prefix(1);
  // The emptiness test matters after the "r" is dropped: "1a2b3c4d.r" is ten characters long but
  // has no number, and all_of alone would accept it.
  return !rest.empty() && std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(std::string_view path) {
  return "\"" + escapes::quotedInMessage(path) + "\"";
}

std::optional<std::string> unsafeDirectory(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode))
    return "SSL_CERT_DIR names " + quoted(dir) + ", which is not a directory";
  const std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  // A directory that cannot be listed yields no finding, like one that does not exist.
  if (!listing) return std::nullopt;
  while (const dirent* entry = readdir(listing.get())) {
    if (!isHashedName(entry->d_name)) continue;
    struct stat target {};
    // Flags of 0 make fstatat follow symbolic links, so a link to a regular file passes and a link
    // to a FIFO is reported. A dangling link fails the call and is passed over.
    if (fstatat(dirfd(listing.get()), entry->d_name, &target, 0) == 0 && !S_ISREG(target.st_mode)) {
      return "SSL_CERT_DIR holds " + quoted(dir + "/" + entry->d_name) +
             ", which is not a regular file";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unsafeTrustStoreEntry(const TrustStore& store) {
  // An empty bundle file means none, so there is no path to look at.
  if (store.bundleFile && !store.bundleFile->empty()) {
    struct stat st {};
    if (stat(store.bundleFile->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return "SSL_CERT_FILE names " + quoted(*store.bundleFile) + ", which is not a regular file";
    }
  }
  if (store.directory) {
    std::string_view list = *store.directory;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string dir(list.substr(0, colon));
      // After the last piece the list becomes empty, which ends the loop. "/a::/b" gives "/a", an
      // empty piece that is skipped, and "/b".
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
      if (dir.empty()) continue;
      if (auto problem = unsafeDirectory(dir)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace tovran::account_service
