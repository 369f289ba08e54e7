#include "account_service/answer_body.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "account_service/whole_body.hpp"

namespace tovran::account_service {
namespace {

// `text` compressed: gzip framing (windowBits 31), zlib framing (15) or
// raw deflate (-15).
std::string compress(const std::string& text, int windowBits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

HeaderReader headOf(const std::vector<std::string>& lines) {
  HeaderReader head;
  head.takeLine("HTTP/1.1 200 OK\r\n");
  for (const std::string& line : lines) head.takeLine(line + "\r\n");
  head.takeLine("\r\n");
  return head;
}

// A whole answer: its status and decoded body.
struct Answer {
  long status;
  std::string body;
};

// The body handed over in pieces of `piece` bytes; the answer, or the
// failure's cause (from take or from finish).
Result<Answer> read(const HeaderReader& head, const std::string& wire, std::size_t piece) {
  WholeBody whole;
  AnswerBody body(whole);
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    if (!body.take(head, std::string_view(wire).substr(at, piece))) return fail(body.stopCause());
  }
  const Result<long> status = body.finish(head);
  if (!status) return fail(status.error());
  return Answer{status.value(), whole.takeText()};
}

const std::string kDoc = R"({"servers":[{"id":"a"},{"id":"b"}]})" + std::string(5000, ' ');

// A body that arrived whole is the answer, decoded, in whatever pieces it
// came.
TEST(AnswerBody, WholeBodiesAreAnswers) {
  struct Case {
    std::string what;
    std::vector<std::string> headers;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"as it is", {}, kDoc},
      {"identity", {"Content-Encoding: identity"}, kDoc},
      {"gzip", {"Content-Encoding: gzip"}, compress(kDoc, 31)},
      {"x-gzip, any case", {"content-encoding: X-GZIP"}, compress(kDoc, 31)},
      {"gzip among identities",
       {"Content-Encoding: identity, gzip", "Content-Encoding: identity"},
       compress(kDoc, 31)},
      {"deflate with zlib framing", {"Content-Encoding: deflate"}, compress(kDoc, 15)},
      {"deflate without framing", {"Content-Encoding: deflate"}, compress(kDoc, -15)},
      {"gzip with bytes after its end", {"Content-Encoding: gzip"}, compress(kDoc, 31) + "junk"},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
      const Result<Answer> answer = read(headOf(c.headers), c.wire, piece);
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer->status, 200);
      EXPECT_EQ(answer->body, kDoc);
    }
  }
  // No body at all, even under a coding, is an empty answer.
  const Result<Answer> empty = read(headOf({"Content-Encoding: gzip"}), "", 1);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->body, "");
}

// A compressed stream cut anywhere before its end is no answer, though
// every byte that arrived decoded; so is one that does not decode.
TEST(AnswerBody, CompressedStreamsCutOrBrokenAreNoAnswer) {
  const std::string gzip = compress(kDoc, 31);
  const std::string deflate = compress(kDoc, 15);
  for (const std::size_t cut :
       {std::size_t{1}, std::size_t{10}, gzip.size() / 2, gzip.size() - 8, gzip.size() - 1}) {
    SCOPED_TRACE("gzip cut after " + std::to_string(cut));
    const Result<Answer> answer = read(headOf({"Content-Encoding: gzip"}), gzip.substr(0, cut), 3);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "the body's gzip stream is cut short");
  }
  const Result<Answer> cutDeflate =
      read(headOf({"Content-Encoding: deflate"}), deflate.substr(0, deflate.size() - 4), 5);
  ASSERT_FALSE(cutDeflate.ok());
  EXPECT_EQ(cutDeflate.error(), "the body's deflate stream is cut short");

  std::string corrupt = gzip;
  corrupt[12] = static_cast<char>(corrupt[12] ^ 0xFF);
  corrupt[13] = static_cast<char>(corrupt[13] ^ 0xFF);
  const Result<Answer> broken = read(headOf({"Content-Encoding: gzip"}), corrupt, 4096);
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().starts_with("the body's gzip data does not decode")) << broken.error();
  const Result<Answer> plain = read(headOf({"Content-Encoding: gzip"}), kDoc, 4096);
  ASSERT_FALSE(plain.ok());
  EXPECT_TRUE(plain.error().starts_with("the body's gzip data does not decode")) << plain.error();
}

// Only one gzip or deflate is decoded; any other coding fails at the
// first byte.
TEST(AnswerBody, CodingsThatAreNotDecoded) {
  struct Case {
    std::string header;
    std::string cause;
  };
  const Case cases[] = {
      {"Content-Encoding: br", "unsupported content encoding \"br\""},
      {"Content-Encoding: zstd", "unsupported content encoding \"zstd\""},
      {"Content-Encoding: gzip, gzip", "unsupported content encoding \"gzip\""},
      {"Content-Encoding: deflate, br", "unsupported content encoding \"br\""},
  };
  for (const Case& c : cases) {
    const Result<Answer> answer = read(headOf({c.header}), compress(kDoc, 31), 4096);
    ASSERT_FALSE(answer.ok()) << c.header;
    EXPECT_EQ(answer.error(), c.cause) << c.header;
  }
}

// Past 64 MiB of decoded body the reading stops and the call fails,
// naming the limit: a declared length past it at once, a body sent as it
// is at the byte past the cap, a compressed one as it inflates past it.
// Exactly 64 MiB is an answer.
TEST(AnswerBody, TheCapIsAFailureThatNamesTheLimit) {
  const std::string capCause = "answer body larger than the limit of 64 MiB (67108864 bytes)";
  {
    WholeBody whole;
    AnswerBody body(whole);
    EXPECT_FALSE(body.take(headOf({"Content-Length: 67108865"}), "{"));
    EXPECT_EQ(body.stopCause(), capCause);
  }
  const std::string mebibyte(std::size_t{1} << 20, ' ');
  for (const bool oneMore : {false, true}) {
    WholeBody whole;
    AnswerBody body(whole);
    const HeaderReader head = headOf({});
    bool going = true;
    for (int i = 0; i < 64 && going; ++i) going = body.take(head, mebibyte);
    ASSERT_TRUE(going);
    if (oneMore) {
      EXPECT_FALSE(body.take(head, " "));
      EXPECT_EQ(body.stopCause(), capCause);
      const Result<long> status = body.finish(head);
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), capCause);
    } else {
      const Result<long> status = body.finish(head);
      ASSERT_TRUE(status.ok());
      EXPECT_EQ(whole.text().size(), kMaxBodyBytes);
    }
  }
  // 65 MiB of spaces behind a valid document, gzip-compressed to a few
  // dozen kilobytes.
  const std::string bomb = compress("{}" + std::string(std::size_t{65} << 20, ' '), 31);
  ASSERT_LT(bomb.size(), std::size_t{1} << 20);
  const Result<Answer> answer = read(headOf({"Content-Encoding: gzip"}), bomb, 16384);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), capCause);
}

}  // namespace
}  // namespace tovran::account_service
