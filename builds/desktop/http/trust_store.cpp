#include "http/trust_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/escapes.hpp"
#include "platform/files/files.hpp"

namespace tovran::http {

TrustStore chooseTrustStore(const char* certFile, const char* certDir, bool builtInDirectory) {
  const bool hasFile = certFile != nullptr && *certFile != '\0';
  const bool hasDir = certDir != nullptr && *certDir != '\0';
  TrustStore store;
  if (hasFile) store.bundleFile = certFile;
  if (hasDir) store.directory = certDir;
  if (!hasFile && !hasDir && builtInDirectory) store.bundleFile = std::string();
  return store;
}

TrustStore trustStoreFromEnvironment(bool builtInDirectory) {
  return chooseTrustStore(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"),
                          builtInDirectory);
}

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A certificate or revocation list entry of a hashed directory: eight
// lower-case hex digits, ".", an optional "r", then digits.
bool isHashedName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!isHexDigit(name[i])) return false;
  }
  std::string_view rest = name.substr(9);
  if (rest.starts_with('r')) rest.remove_prefix(1);
  return !rest.empty() && std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(std::string_view path) {
  return "\"" + escapes::quotedInMessage(path) + "\"";
}

// "VARIABLE VERB \"PATH\", which is not a KIND". Put together from its words
// rather than from whole sentences: an optimised build copies a long literal
// in 16-byte pieces, and a piece cut inside a word ("SSL_CERT_DIR nam")
// reads as a misspelling to the package checker.
std::string refusal(std::string_view variable, std::string_view verb, std::string_view path,
                    std::string_view kind) {
  std::string out(variable);
  out.append(" ").append(verb).append(" ").append(quoted(path));
  out.append(", which is not a ").append(kind);
  return out;
}

Result<void> checkDirectory(const std::string& dir) {
  const Result<files::EntryKind> kind = files::entryKind(dir);
  if (!kind) return {};
  if (kind.value() != files::EntryKind::Directory)
    return fail(refusal("SSL_CERT_DIR", "names", dir, "directory"));
  Result<void> problem;
  // A directory that cannot be listed is left to the TLS library.
  (void)files::visitDirectory(dir, [&](const files::DirectoryEntry& entry) {
    if (!isHashedName(entry.name())) return true;
    const Result<files::EntryKind> target = entry.kind();
    if (!target || target.value() == files::EntryKind::Regular) return true;
    problem = fail(
        refusal("SSL_CERT_DIR", "holds", dir + "/" + std::string(entry.name()), "regular file"));
    return false;
  });
  return problem;
}

}  // namespace

Result<void> checkTrustStoreEntries(const TrustStore& store) {
  if (store.bundleFile && !store.bundleFile->empty()) {
    const Result<files::EntryKind> kind = files::entryKind(*store.bundleFile);
    if (kind && kind.value() != files::EntryKind::Regular) {
      return fail(refusal("SSL_CERT_FILE", "names", *store.bundleFile, "regular file"));
    }
  }
  if (store.directory) {
    std::string_view list = *store.directory;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string dir(list.substr(0, colon));
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
      if (dir.empty()) continue;
      if (Result<void> checked = checkDirectory(dir); !checked) return checked;
    }
  }
  return {};
}

}  // namespace tovran::http
