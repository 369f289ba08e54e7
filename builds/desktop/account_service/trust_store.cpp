#include "account_service/trust_store.hpp"

namespace tovran::account_service {

TrustStore chooseTrustStore(const char* certFile, const char* certDir, bool builtInDirectory) {
  const bool hasFile = certFile != nullptr && *certFile != '\0';
  const bool hasDir = certDir != nullptr && *certDir != '\0';
  TrustStore store;
  if (hasFile) store.bundleFile = certFile;
  if (hasDir) store.directory = certDir;
  if (!hasFile && !hasDir && builtInDirectory) store.bundleFile = std::string();
  return store;
}

}  // namespace tovran::account_service
