#include "http/trust_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace tovran::http {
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

// Places named by the environment that the TLS library would block on
// are refused before anything is read, naming them; what is a regular
// file, or does not exist, is left to the TLS library.
TEST(TrustStore, PlacesThatWouldBlockAreRefused) {
  const support::TempDir scratch;
  ASSERT_NE(scratch.path(), "");
  const std::string dir = scratch.path();
  const std::string file = dir + "/bundle.pem";
  const std::string fifo = dir + "/fifo";
  const std::string certs = dir + "/certs";
  const std::string badCerts = dir + "/bad-certs";
  std::ofstream(file) << "not read here";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(certs.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(badCerts.c_str(), 0700), 0);
  std::ofstream(certs + "/0123abcd.0") << "x";
  ASSERT_EQ(mkfifo((certs + "/not-a-hash-name").c_str(), 0600), 0);  // never opened
  ASSERT_EQ(symlink(fifo.c_str(), (badCerts + "/0123abcd.r1").c_str()), 0);

  struct Case {
    TrustStore store;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {{file, certs}, std::nullopt},
      {{std::string(), std::nullopt}, std::nullopt},  // the built-in places
      {{dir + "/missing.pem", dir + "/missing"}, std::nullopt},
      {{fifo, std::nullopt}, "SSL_CERT_FILE names \"" + fifo + "\", which is not a regular file"},
      {{"/dev/zero", std::nullopt},
       "SSL_CERT_FILE names \"/dev/zero\", which is not a regular file"},
      {{dir, std::nullopt}, "SSL_CERT_FILE names \"" + dir + "\", which is not a regular file"},
      {{std::nullopt, file}, "SSL_CERT_DIR names \"" + file + "\", which is not a directory"},
      {{std::nullopt, certs + ":" + badCerts},
       "SSL_CERT_DIR holds \"" + badCerts + "/0123abcd.r1\", which is not a regular file"},
  };
  for (const Case& c : cases) {
    const Result<void> checked = checkTrustStoreEntries(c.store);
    EXPECT_EQ(checked ? std::nullopt : std::optional<std::string>(checked.error()), c.problem)
        << c.store.bundleFile.value_or("-") << " / " << c.store.directory.value_or("-");
  }
}

}  // namespace
}  // namespace tovran::http
