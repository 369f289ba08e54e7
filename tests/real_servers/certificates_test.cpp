// Which certificates a call trusts, against nginx's TLS servers: the
// throw-away authority named by SSL_CERT_FILE, found in SSL_CERT_DIR
// (hashed by openssl rehash), or both at once; and certificates that must
// fail however they are trusted (expired, for another host name). curl is
// the reference: it trusts what the program trusts, and where it refuses,
// the program names the same cause. One difference is by design: with
// both variables set curl reads only the directory, the program reads
// both, as OpenSSL does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected/common.hpp"
#include "lab.hpp"

namespace tovran::real {
namespace {

using e2e::nameOf;

struct Row {
  std::string name;
  std::string api;
  Env env;
  bool trusted;
  // curl takes SSL_CERT_DIR alone when both are set; the program reads
  // both, as OpenSSL does, so here curl refuses what the program trusts.
  bool curlIgnoresTheFile = false;
};

std::vector<Row> rows(const Lab& lab) {
  const Certificates& c = lab.certificates();
  const std::string ours = c.authority(), theirs = c.otherAuthority();
  const std::string hashed = c.hashedDirectory(), empty = c.emptyDirectory();
  const std::string api13 = lab.tls13("/landed/certificates/api");
  const std::string api12 = lab.tls12("/landed/certificates/api");
  return {
      {"SSL_CERT_FILE names the authority", api13, {{"SSL_CERT_FILE", ours}}, true},
      {"SSL_CERT_DIR holds it, hashed", api13, {{"SSL_CERT_DIR", hashed}}, true},
      {"SSL_CERT_DIR over TLS 1.2", api12, {{"SSL_CERT_DIR", hashed}}, true},
      {"both: only the directory holds it",
       api13,
       {{"SSL_CERT_FILE", theirs}, {"SSL_CERT_DIR", hashed}},
       true},
      {"both: only the file holds it, which curl does not read",
       api13,
       {{"SSL_CERT_FILE", ours}, {"SSL_CERT_DIR", empty}},
       true,
       true},
      {"both: neither holds it",
       api13,
       {{"SSL_CERT_FILE", theirs}, {"SSL_CERT_DIR", empty}},
       false},
      {"SSL_CERT_FILE names another authority", api13, {{"SSL_CERT_FILE", theirs}}, false},
      {"neither: the system's certificates do not hold it", api13, {}, false},
      {"an expired certificate",
       lab.expired("/landed/certificates/api"),
       {{"SSL_CERT_FILE", ours}},
       false},
      {"an expired certificate, the authority in SSL_CERT_DIR",
       lab.expired("/landed/certificates/api"),
       {{"SSL_CERT_DIR", hashed}},
       false},
      {"a certificate for another host name",
       lab.wrongHost("/landed/certificates/api"),
       {{"SSL_CERT_FILE", ours}},
       false},
  };
}

void checkRun(const Row& row, const ProgramCase& c, const ProgramRun& run, const CurlRun& curl) {
  expectCleanEnd(run);
  if (row.trusted) {
    if (row.curlIgnoresTheFile) {
      EXPECT_EQ(curl.exitStatus, 60) << curl.error;
    } else {
      EXPECT_EQ(curl.exitStatus, 0) << curl.error;
    }
    EXPECT_EQ(run.out(), demoAnswer(c.command, c.api, run.sandbox->home()));
    return;
  }
  ASSERT_NE(curl.exitStatus, 0) << "curl trusted it";
  ASSERT_FALSE(curl.error.empty());
  // The whole cause is curl's message.
  e2e::expectNoResponse(c.command, c.api, run.timed, curl.error);
  EXPECT_TRUE(run.out().ends_with(curl.error + "\n")) << run.out();
}

TEST(RealCertificates, TrustedExactlyWhereCurlTrustsThemWithItsCause) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  const std::vector<Row> table = rows(lab);
  std::vector<ProgramCase> cases;
  for (const Row& row : table) {
    for (const Command c : {Command::Status, Command::Login})
      cases.push_back({c, row.api, row.env});
  }
  const std::vector<ProgramRun> runs = runPrograms(cases);
  const std::vector<CurlRun> curls = runCurls(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(table[i / 2].name + " / " + nameOf(cases[i].command));
    checkRun(table[i / 2], cases[i], runs[i], curls[i]);
  }
}

}  // namespace
}  // namespace tovran::real
