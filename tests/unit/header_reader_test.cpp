#include "account_service/header_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovran::account_service {
namespace {

HeaderReader readLines(const std::vector<std::string>& lines) {
  HeaderReader head;
  for (const std::string& line : lines) head.takeLine(line);
  return head;
}

TEST(HeaderReader, KeepsWhatTheCallNeedsOfTheLastBlock) {
  const HeaderReader head = readLines({
      "HTTP/1.1 302 Found\r\n",
      "LOCATION:   /moved/here \t\r\n",
      "Location: /second\r\n",
      "content-length: 155\r\n",
      "Content-Encoding: gzip\r\n",
      "Content-Encoding:  identity \r\n",
      "X-Location: /not/this\r\n",
      "\r\n",
  });
  EXPECT_EQ(head.status(), 302);
  EXPECT_TRUE(head.complete());
  EXPECT_EQ(head.location(), "/moved/here");
  EXPECT_EQ(head.contentLength(), 155u);
  EXPECT_EQ(head.contentEncoding(), "gzip,identity");
}

// A new status line starts afresh: what an interim answer or a redirect
// said is not carried into the next block.
TEST(HeaderReader, ANewStatusLineStartsANewBlock) {
  const HeaderReader head = readLines({
      "HTTP/1.1 301 Moved\r\n",
      "Location: /x\r\n",
      "Content-Length: 3\r\n",
      "Content-Encoding: gzip\r\n",
      "\r\n",
      "HTTP/2 200 \r\n",
  });
  EXPECT_EQ(head.status(), 200);
  EXPECT_FALSE(head.complete());
  EXPECT_EQ(head.location(), "");
  EXPECT_EQ(head.contentLength(), std::nullopt);
  EXPECT_EQ(head.contentEncoding(), "");
}

TEST(HeaderReader, OddLines) {
  struct Case {
    std::vector<std::string> lines;
    long status;
    std::optional<std::uint64_t> length;
    std::string location;
  };
  const std::vector<Case> cases = {
      {{"HTTP/1.1 2000 Long\r\n"}, 200, std::nullopt, ""},
      {{"HTTP/1.1\r\n"}, 0, std::nullopt, ""},
      {{"HTTP/1.1 abc\r\n"}, 0, std::nullopt, ""},
      {{"HTTP/1.0 200 OK\n", "Content-Length: 12x\n"}, 200, std::nullopt, ""},
      {{"HTTP/1.0 200 OK\n", "Content-Length: -1\n"}, 200, std::nullopt, ""},
      {{"HTTP/1.0 200 OK\n", "Content-Length:\n"}, 200, std::nullopt, ""},
      {{"HTTP/1.0 200 OK\n", "Content-Length: 99999999999999999999999\n"}, 200, std::nullopt, ""},
      {{"HTTP/1.0 200 OK\n", "Content-Length: 0\n"}, 200, 0u, ""},
      {{"HTTP/1.1 302 F\r\n", "Location:\r\n", "Location: /b\r\n"}, 302, std::nullopt, "/b"},
      {{"HTTP/1.1 302 F\r\n", "Location /b\r\n"}, 302, std::nullopt, ""},
      {{"Location: /before-any-status\r\n"}, 0, std::nullopt, "/before-any-status"},
  };
  for (const Case& c : cases) {
    const HeaderReader head = readLines(c.lines);
    EXPECT_EQ(head.status(), c.status) << c.lines[0];
    EXPECT_EQ(head.contentLength(), c.length) << c.lines.back();
    EXPECT_EQ(head.location(), c.location) << c.lines.back();
  }
}

}  // namespace
}  // namespace tovran::account_service
