// Bodies that a real server passes on untouched, from the faulty upstream
// through nginx (buffering off), over HTTP/1.1 and HTTP/2: a gzip stream
// with bytes after its end (no answer, as curl fails it too), one
// document in two gzip members (an answer; curl 7.88 reads only the
// first member), and a 307 whose body never ends: followed at once to the
// demo service. nginx keeps the connection to the client open and frames
// that body in chunks, so curl -L reads it, to reuse the connection,
// until its time-out; the program drops the connection.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "expected_screens.hpp"
#include "lab.hpp"

namespace tovran::real {
namespace {

using e2e::kAllCommands;
using e2e::nameOf;

TEST(RealAnswerBodies, CompressedBodiesToTheirEndAndRedirectBodiesUnread) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  const Env trusted = {{"SSL_CERT_FILE", lab.certificates().authority()}};
  struct Row {
    std::string mode;
    bool http2;
  };
  std::vector<Row> rows;
  std::vector<ProgramCase> cases;
  for (const std::string mode : {"gzip-trailing", "gzip-members", "redirect-endless"}) {
    for (const bool http2 : {false, true}) {
      const std::string path = "/faulty/" + mode + "/api";
      for (const Command c : kAllCommands) {
        rows.push_back({mode, http2});
        cases.push_back({c, http2 ? lab.tls13(path) : lab.plain(path), http2 ? trusted : Env{}});
      }
    }
  }
  // All of curl's runs at once, so that the waits of those that wait for
  // their time-out overlap.
  std::future<std::vector<CurlRun>> curls =
      std::async(std::launch::async, [&cases] { return runCurls(cases, cases.size()); });
  const std::vector<ProgramRun> runs = runPrograms(cases, 8);
  const std::vector<CurlRun> reference = curls.get();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Command c = cases[i].command;
    SCOPED_TRACE(rows[i].mode + (rows[i].http2 ? " over HTTP/2" : " over HTTP/1.1") + " / " +
                 nameOf(c));
    expectCleanEnd(runs[i]);
    if (rows[i].mode == "gzip-trailing") {
      e2e::expectNoResponse(c, cases[i].api, runs[i].timed,
                            "the body's gzip data is followed by bytes that begin no gzip member");
      EXPECT_EQ(reference[i].exitStatus, 23) << reference[i].error;
    } else if (rows[i].mode == "gzip-members") {
      // Login shows the email it was given; the lab gives the demo one.
      if (c == Command::Login) {
        EXPECT_NE(runs[i].out().find("Subscriber: Big"), std::string::npos) << runs[i].out();
      } else {
        EXPECT_EQ(runs[i].out(), e2e::goodAnswer(c, cases[i].api, runs[i].sandbox->home()));
      }
      EXPECT_EQ(reference[i].exitStatus, 23) << reference[i].error;
    } else {
      EXPECT_EQ(runs[i].out(), demoAnswer(c, cases[i].api, runs[i].sandbox->home()));
      EXPECT_EQ(reference[i].exitStatus, 28) << reference[i].error;
    }
  }
}

}  // namespace
}  // namespace tovran::real
