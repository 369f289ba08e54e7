// Answers that fall short, from the faulty upstream through nginx (which
// passes a cut on: over HTTP/1.1 it closes the connection, over HTTP/2 it
// resets the stream): cut before its declared length, chunked without the
// last chunk, gzip cut in the middle; and a server that keeps silent or
// sends a byte at a time, against the program's time-outs. None of them is
// an answer: every command takes its path for a call that got none, shows
// nothing of what arrived, and login saves nothing. curl, the reference
// for whether a transfer completed, fails each of them too.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "expected/common.hpp"
#include "lab.hpp"

namespace tovran::real {
namespace {

using e2e::kAllCommands;
using e2e::nameOf;

struct Row {
  std::string name;
  ProgramCase run;
  // The cause begins with this (libcurl's words), when it is known.
  std::string causeStart;
  // curl reports no error for it, but what it wrote is short of the whole.
  bool curlKeepsWhatArrived = false;
};

void checkRow(const Row& row, const ProgramRun& run, const CurlRun& curl) {
  expectCleanEnd(run);
  e2e::expectNoResponse(row.run.command, row.run.api, run.timed, row.causeStart);
  // Nothing of the answer shows, and no session is saved from it.
  EXPECT_EQ(run.out().find("big"), std::string::npos) << run.out();
  EXPECT_EQ(run.out().find("Reykjavik"), std::string::npos) << run.out();
  EXPECT_FALSE(std::filesystem::exists(run.sessionFile()) && row.run.command == Command::Login);
  if (row.curlKeepsWhatArrived) {
    EXPECT_TRUE(e2e::kGoodDoc.starts_with(curl.body)) << curl.body;
    EXPECT_LT(curl.body.size(), e2e::kGoodDoc.size());
  } else {
    EXPECT_NE(curl.exitStatus, 0) << "curl took it for a whole answer: " << curl.body;
  }
}

std::vector<Row> cutRows(const Lab& lab) {
  const Env trusted = {{"SSL_CERT_FILE", lab.certificates().authority()}};
  std::vector<Row> rows;
  for (const std::string mode : {"length", "chunked", "gzip"}) {
    for (const bool http2 : {false, true}) {
      const std::string path = "/faulty/" + mode + "/api";
      for (const Command c : kAllCommands) {
        // A gzip stream cut short inside a whole transfer: curl writes what
        // inflated and reports no error; the program is stricter.
        const bool gzip = mode == "gzip";
        rows.push_back({mode + (http2 ? " over HTTP/2" : " over HTTP/1.1") +
                            (gzip ? ", where curl keeps what inflated" : ""),
                        {c, http2 ? lab.tls13(path) : lab.plain(path), http2 ? trusted : Env{}},
                        "",
                        gzip});
      }
    }
  }
  return rows;
}

void runRows(const std::vector<Row>& rows, std::size_t atOnce) {
  std::vector<ProgramCase> cases;
  for (const Row& row : rows) cases.push_back(row.run);
  // curl beside the program, at the same time: the slow rows wait out
  // the same time-outs.
  std::future<std::vector<CurlRun>> curls =
      std::async(std::launch::async, [&cases, atOnce] { return runCurls(cases, atOnce); });
  const std::vector<ProgramRun> runs = runPrograms(cases, atOnce);
  const std::vector<CurlRun> reference = curls.get();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name + " / " + nameOf(rows[i].run.command));
    checkRow(rows[i], runs[i], reference[i]);
  }
}

TEST(RealShortAnswers, ACutAnswerIsNoAnswerOverHttp1AndHttp2) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  runRows(cutRows(lab), 8);
}

// The silent server answers after 12 s, the slow one would take minutes:
// each command gives up at its own time-out (8 s for servers and status,
// 10 s for login and connect), not before, and not much later (the run
// limit of the harness).
TEST(RealShortAnswers, SilentAndSlowServersMeetTheTimeOuts) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  std::vector<Row> rows;
  for (const std::string mode : {"silent", "slow"}) {
    for (const Command c : kAllCommands) {
      rows.push_back(
          {mode, {c, lab.plain("/faulty/" + mode + "/api")}, "Operation timed out after"});
    }
  }
  std::vector<ProgramCase> cases;
  for (const Row& row : rows) cases.push_back(row.run);
  // Every row waits out a time-out: all at once, curl and the program.
  std::future<std::vector<CurlRun>> curls =
      std::async(std::launch::async, [&cases] { return runCurls(cases, cases.size()); });
  const std::vector<ProgramRun> runs = runPrograms(cases, cases.size());
  const std::vector<CurlRun> reference = curls.get();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name + " / " + nameOf(rows[i].run.command));
    checkRow(rows[i], runs[i], reference[i]);
    EXPECT_GE(runs[i].timed.elapsedMs, e2e::timeoutOf(rows[i].run.command));
    EXPECT_EQ(reference[i].exitStatus, 28) << reference[i].error;
  }
}

}  // namespace
}  // namespace tovran::real
