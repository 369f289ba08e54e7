// How an answer is read, beside curl on the same bytes, from a raw socket
// that serves any head or body: the head as libcurl reads it (odd
// spacing, a status line inside a head, folding, duplicates, a Location
// only in a trailer, interim 1xx answers), compressed bodies of several
// members or with bytes after their end, a redirect's body that is never
// waited for, and framing by chunks over a Content-Length or by lengths
// that differ. Each answer that is followed redirects to a path under
// /next/, which serves kGoodDoc; the first answer's own body is a profile
// of another name, so the output shows which body was used.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "expected_screens.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"

namespace tovran::e2e {
namespace {

// A whole answer the program would use, of another name than kGoodDoc's.
const std::string kOtherDoc = [] {
  std::string doc = kGoodDoc;
  const std::string from = R"("name":"Big")";
  doc.replace(doc.find(from), from.size(), R"("name":"Other")");
  return doc;
}();
const std::string kNext = "/next/user/profile";

std::string chunk(std::string_view data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

std::string lengthOf(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n";
}

// The first request gets `first`; a request under /next/ gets kGoodDoc.
RawServer::Respond firstThenGood(std::function<void(RawServer::Connection&)> first) {
  return [first = std::move(first)](RawServer::Connection& c) {
    if (c.head().starts_with("GET /next/")) {
      c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n" + lengthOf(kGoodDoc) + "\r\n" + kGoodDoc);
      return;
    }
    first(c);
  };
}

RawServer::Respond firstThenGood(std::string first) {
  return firstThenGood([first = std::move(first)](RawServer::Connection& c) { c.send(first); });
}

// curl -L --compressed on `url`: its exit status and the body it wrote.
RunResult curlFollowing(const std::string& url) {
  Sandbox sandbox;
  RunOptions options;
  options.program = "/usr/bin/curl";
  options.args = {"-s", "-L", "--compressed", "-m", "5", url};
  return sandbox.run(options);
}

// The program's reading of odd heads is curl's: it follows to kGoodDoc
// exactly when curl -L does, and otherwise shows no part of it.
TEST(AnswerReading, OddHeadsAreReadAsCurlReadsThem) {
  struct Row {
    std::string name;
    std::string first;
    bool followed;  // by curl, and so by the program
  };
  const std::string close = "Connection: close\r\n";
  const std::vector<Row> rows = {
      {"two spaces before the status",
       "HTTP/1.1  302 Found\r\nLocation: " + kNext + "\r\n" + close + lengthOf(kOtherDoc) + "\r\n" +
           kOtherDoc,
       true},
      {"a status line inside a 200's head",
       "HTTP/1.1 200 OK\r\n" + close + lengthOf(kOtherDoc) +
           "HTTP/1.1 302 Found: x\r\nLocation: " + kNext + "\r\n\r\n" + kOtherDoc,
       false},
      {"a Location folded onto a second line",
       "HTTP/1.1 302 Found\r\nLocation:\r\n " + kNext + "\r\n" + close + lengthOf(kOtherDoc) +
           "\r\n" + kOtherDoc,
       false},
      {"two Locations: the first counts",
       "HTTP/1.1 302 Found\r\nLocation: " + kNext + "\r\nLocation: /elsewhere\r\n" + close +
           lengthOf(kOtherDoc) + "\r\n" + kOtherDoc,
       true},
      {"a Location only in a chunked trailer",
       "HTTP/1.1 302 Found\r\nTransfer-Encoding: chunked\r\nTrailer: Location\r\n" + close +
           "\r\n" + chunk(kOtherDoc) + "0\r\nLocation: " + kNext + "\r\n\r\n",
       false},
      {"a 100 before the redirect",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: " + kNext + "\r\n" + close +
           "Content-Length: 0\r\n\r\n",
       true},
      {"a Location in a 103 before a 200",
       "HTTP/1.1 103 Early Hints\r\nLocation: " + kNext + "\r\n\r\nHTTP/1.1 200 OK\r\n" + close +
           lengthOf(kOtherDoc) + "\r\n" + kOtherDoc,
       false},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  for (const Row& row : rows) {
    servers.push_back(std::make_unique<RawServer>(firstThenGood(row.first)));
    ASSERT_TRUE(servers.back()->ok()) << row.name;
    jobs.push_back({Command::Status, servers.back()->url()});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const RunResult curl = curlFollowing(servers[i]->url() + "/user/profile");
    EXPECT_EQ(curl.out == kGoodDoc, rows[i].followed) << "curl wrote: " << curl.out;
    expectHealthyEnd(rows[i].name, Command::Status, runs[i].timed);
    const std::string& out = runs[i].timed.result.out;
    if (rows[i].followed) {
      EXPECT_EQ(out, goodAnswer(Command::Status, servers[i]->url(), runs[i].home));
    } else {
      EXPECT_EQ(out.find("Big"), std::string::npos) << out;
    }
  }
}

// A gzip body is every member in turn; bytes that begin no member, or
// any after a deflate stream, fail the call as curl fails them (error
// 23). curl 7.88 reads only the first member of a gzip body and fails
// the rest; the program reads them all, as gzip itself does.
TEST(AnswerReading, CompressedBodiesAreReadToTheirEndAndNoFurther) {
  struct Row {
    std::string name;
    std::string coding;
    std::string body;
    // Empty: kGoodDoc is used; else the call fails with this cause.
    std::string cause;
    int curlExit;
  };
  const std::string gzipped = gzipCompress(kGoodDoc).value_or("");
  const std::string deflated = zlibCompress(kGoodDoc).value_or("");
  const std::size_t half = kGoodDoc.size() / 2;
  const std::vector<Row> rows = {
      {"gzip, then text", "gzip", gzipped + "GARBAGE",
       "the body's gzip data is followed by bytes that begin no gzip member", 23},
      {"deflate, then one byte", "deflate", deflated + "x",
       "the body's deflate stream is followed by more bytes", 23},
      {"one document in two gzip members", "gzip",
       gzipCompress(kGoodDoc.substr(0, half)).value_or("") +
           gzipCompress(kGoodDoc.substr(half)).value_or(""),
       "", 23},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  for (const Row& row : rows) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Encoding: " + row.coding + "\r\n" +
        lengthOf(row.body) + "\r\n" + row.body;
    servers.push_back(
        std::make_unique<RawServer>([answer](RawServer::Connection& c) { c.send(answer); }));
    ASSERT_TRUE(servers.back()->ok()) << row.name;
    for (const Command c : {Command::Status, Command::Login}) {
      jobs.push_back({c, servers.back()->url()});
    }
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Row& row = rows[i / 2];
    const std::string api = servers[i / 2]->url();
    const Command c = runs[i].command;
    SCOPED_TRACE(row.name + " / " + nameOf(c));
    expectHealthyEnd(row.name, c, runs[i].timed);
    if (row.cause.empty()) {
      EXPECT_EQ(runs[i].timed.result.out, goodAnswer(c, api, runs[i].home));
    } else {
      expectNoResponse(c, api, runs[i].timed, row.cause);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name + " / curl");
    EXPECT_EQ(curlFollowing(servers[i]->url("/api/user/profile")).exitStatus, rows[i].curlExit);
  }
}

// A redirect is followed once its head is in, whatever its body: one that
// never ends, one that trickles a byte at a time for longer than the
// call's time-out, one that stalls. curl -L drops these bodies on a
// connection that closes, and so does the program; it drops them on one
// that would stay open too, where curl waits for the body to reuse it.
TEST(AnswerReading, ARedirectsBodyIsNotWaitedFor) {
  const std::string head = "HTTP/1.1 302 Found\r\nLocation: " + kNext + "\r\n";
  struct Row {
    std::string name;
    std::function<void(RawServer::Connection&)> first;
  };
  const std::vector<Row> rows = {
      {"an endless body",
       [head](RawServer::Connection& c) {
         if (!c.send(head + "Connection: close\r\n\r\n")) return;
         const std::string block(64 * 1024, 'x');
         while (c.send(block)) {
         }
       }},
      {"a slow body of 1,000 bytes",
       [head](RawServer::Connection& c) {
         if (!c.send(head + "Connection: close\r\nContent-Length: 1000\r\n\r\n")) return;
         for (int i = 0; i < 1000 && c.send("x") && c.pause(20); ++i) {
         }
       }},
      {"a chunked body that stalls",
       [head](RawServer::Connection& c) {
         if (c.send(head + "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    chunk("{"))) {
           c.stall();
         }
       }},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  for (const Row& row : rows) {
    servers.push_back(std::make_unique<RawServer>(firstThenGood(row.first)));
    ASSERT_TRUE(servers.back()->ok()) << row.name;
    for (const Command c : kAllCommands) jobs.push_back({c, servers.back()->url()});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t row = i / std::size(kAllCommands);
    const Command c = runs[i].command;
    SCOPED_TRACE(rows[row].name + " / " + nameOf(c));
    expectHealthyEnd(rows[row].name, c, runs[i].timed);
    EXPECT_EQ(runs[i].timed.result.out, goodAnswer(c, servers[row]->url(), runs[i].home));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name + " / curl");
    const RunResult curl = curlFollowing(servers[i]->url("/api/user/profile"));
    EXPECT_EQ(curl.exitStatus, 0);
    EXPECT_EQ(curl.out, kGoodDoc);
  }
}

// Chunked framing overrides a Content-Length, which then is never a
// cause; lengths that differ fail the call (curl takes one of them); a
// length repeated is one length.
TEST(AnswerReading, FramingByChunksOrByOneLength) {
  struct Row {
    std::string name;
    std::string answer;
    std::string cause;  // empty: kGoodDoc is used
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  const std::vector<Row> rows = {
      {"a length past the cap beside chunked",
       ok + "Content-Length: 99999999999\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(kGoodDoc) +
           "0\r\n\r\n",
       ""},
      {"two lengths that differ",
       ok + lengthOf(kGoodDoc) + "Content-Length: 12\r\n\r\n" + kGoodDoc.substr(0, 12),
       "conflicting Content-Length"},
      {"two lengths that differ, in one field",
       ok + "Content-Length: 12, " + std::to_string(kGoodDoc.size()) + "\r\n\r\n" + kGoodDoc,
       "conflicting Content-Length"},
      {"one length twice", ok + lengthOf(kGoodDoc) + lengthOf(kGoodDoc) + "\r\n" + kGoodDoc, ""},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  for (const Row& row : rows) {
    servers.push_back(std::make_unique<RawServer>(
        [answer = row.answer](RawServer::Connection& c) { c.send(answer); }));
    ASSERT_TRUE(servers.back()->ok()) << row.name;
    for (const Command c : kAllCommands) jobs.push_back({c, servers.back()->url()});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t row = i / std::size(kAllCommands);
    const Command c = runs[i].command;
    const std::string api = servers[row]->url();
    SCOPED_TRACE(rows[row].name + " / " + nameOf(c));
    expectHealthyEnd(rows[row].name, c, runs[i].timed);
    if (rows[row].cause.empty()) {
      EXPECT_EQ(runs[i].timed.result.out, goodAnswer(c, api, runs[i].home));
    } else {
      expectNoResponse(c, api, runs[i].timed, rows[row].cause);
    }
  }
}

}  // namespace
}  // namespace tovran::e2e
