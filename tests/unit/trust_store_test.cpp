#include "account_service/trust_store.hpp"

#include <gtest/gtest.h>

namespace tovran::account_service {
namespace {

// SSL_CERT_FILE and SSL_CERT_DIR each replace their own default only.
TEST(TrustStore, EachVariableReplacesOnlyItsOwnDefault) {
  struct Case {
    const char* file;
    const char* dir;
    bool builtInDirectory;
    TrustStore expected;
  };
  const Case cases[] = {
      // Neither: the built-in directory alone, or libcurl's defaults when
      // it names none.
      {nullptr, nullptr, true, {std::string(), std::nullopt}},
      {nullptr, nullptr, false, {std::nullopt, std::nullopt}},
      {"", "", true, {std::string(), std::nullopt}},
      // The file alone: the built-in directory stays.
      {"/x/bundle.pem", nullptr, true, {"/x/bundle.pem", std::nullopt}},
      {"/x/bundle.pem", "", true, {"/x/bundle.pem", std::nullopt}},
      // The directory alone: the built-in bundle file stays.
      {nullptr, "/x/certs", true, {std::nullopt, "/x/certs"}},
      {"", "/x/certs", false, {std::nullopt, "/x/certs"}},
      // Both.
      {"/x/bundle.pem", "/x/certs", true, {"/x/bundle.pem", "/x/certs"}},
  };
  for (const Case& c : cases) {
    const TrustStore store = chooseTrustStore(c.file, c.dir, c.builtInDirectory);
    EXPECT_EQ(store, c.expected) << (c.file ? c.file : "(unset)") << " / "
                                 << (c.dir ? c.dir : "(unset)") << " / " << c.builtInDirectory;
  }
}

}  // namespace
}  // namespace tovran::account_service
