#include "http/answer_body.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compression.hpp"
#include "http/whole_body.hpp"

namespace tovran::http {
namespace {

// compress(text, windowBits): gzip framing (31), zlib framing (15) or raw
// deflate (-15).
using support::compress;

// A whole answer: its status and decoded body.
struct Answer {
  long status;
  std::string body;
};

// A 200 whose Content-Encoding list is `codings`, its body handed over in
// pieces of `piece` bytes; the answer, or the failure's cause (from
// begin, take or finish).
Result<Answer> read(std::string_view codings, const std::string& wire, std::size_t piece,
                    std::optional<std::uint64_t> declared = std::nullopt) {
  WholeBody whole;
  AnswerBody body(whole);
  if (const Result<void> begun = body.begin(200, codings, declared); !begun) {
    return fail(begun.error());
  }
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    const Result<void> taken = body.take(std::string_view(wire).substr(at, piece));
    if (!taken) return fail(taken.error());
  }
  const Result<void> finished = body.finish();
  if (!finished) return fail(finished.error());
  return Answer{200, whole.takeText()};
}

const std::string kDoc = R"({"servers":[{"id":"a"},{"id":"b"}]})" + std::string(5000, ' ');

// A body that arrived whole is the answer, decoded, in whatever pieces it
// came.
TEST(AnswerBody, WholeBodiesAreAnswers) {
  struct Case {
    std::string what;
    std::string codings;
    std::string wire;
  };
  const std::size_t half = kDoc.size() / 2;
  const std::vector<Case> cases = {
      {"as it is", "", kDoc},
      {"identity", "identity", kDoc},
      {"gzip", "gzip", compress(kDoc, 31)},
      {"x-gzip, any case", "X-GZIP", compress(kDoc, 31)},
      {"gzip among identities", "identity, gzip,identity", compress(kDoc, 31)},
      {"deflate with zlib framing", "deflate", compress(kDoc, 15)},
      {"deflate without framing", "deflate", compress(kDoc, -15)},
      // Members are read in turn as one stream.
      {"gzip in two members", "gzip",
       compress(kDoc.substr(0, half), 31) + compress(kDoc.substr(half), 31)},
      {"gzip in three members, one empty", "gzip",
       compress(kDoc.substr(0, half), 31) + compress("", 31) + compress(kDoc.substr(half), 31)},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
      const Result<Answer> answer = read(c.codings, c.wire, piece);
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer->status, 200);
      EXPECT_EQ(answer->body, kDoc);
    }
  }
  // No body at all, even under a coding, is an empty answer.
  const Result<Answer> empty = read("gzip", "", 1);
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
    const Result<Answer> answer = read("gzip", gzip.substr(0, cut), 3);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "the body's gzip stream is cut short");
  }
  const Result<Answer> cutDeflate = read("deflate", deflate.substr(0, deflate.size() - 4), 5);
  ASSERT_FALSE(cutDeflate.ok());
  EXPECT_EQ(cutDeflate.error(), "the body's deflate stream is cut short");

  std::string corrupt = gzip;
  corrupt[12] = static_cast<char>(corrupt[12] ^ 0xFF);
  corrupt[13] = static_cast<char>(corrupt[13] ^ 0xFF);
  const Result<Answer> broken = read("gzip", corrupt, 4096);
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().starts_with("the body's gzip data does not decode")) << broken.error();
  const Result<Answer> plain = read("gzip", kDoc, 4096);
  ASSERT_FALSE(plain.ok());
  EXPECT_TRUE(plain.error().starts_with("the body's gzip data does not decode")) << plain.error();
}

// After a gzip member only another member may follow, and nothing after
// a deflate stream, wherever the pieces fall: curl --compressed fails
// these bodies too.
TEST(AnswerBody, BytesAfterTheCompressedStreamAreNoAnswer) {
  const std::string gzip = compress(kDoc, 31);
  struct Case {
    std::string what;
    std::string codings;
    std::string wire;
    std::string cause;
  };
  const std::string noMember =
      "the body's gzip data is followed by bytes that begin no gzip member";
  const std::string afterDeflate = "the body's deflate stream is followed by more bytes";
  const std::vector<Case> cases = {
      {"gzip, then text", "gzip", gzip + "GARBAGE", noMember},
      {"gzip, then zero bytes", "gzip", gzip + std::string(8, '\0'), noMember},
      {"gzip, then a zlib stream", "gzip", gzip + compress("{}", 15), noMember},
      {"deflate, then one byte", "deflate", compress(kDoc, 15) + "x", afterDeflate},
      {"raw deflate, then a second stream", "deflate", compress(kDoc, -15) + compress("{}", -15),
       afterDeflate},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
      const Result<Answer> answer = read(c.codings, c.wire, piece);
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.cause);
    }
  }
  // A second member cut short is a stream cut short.
  const Result<Answer> cut = read("gzip", gzip + gzip.substr(0, 20), 7);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "the body's gzip stream is cut short");
}

// Only one gzip or deflate is decoded; any other coding fails at the
// first byte.
TEST(AnswerBody, CodingsThatAreNotDecoded) {
  struct Case {
    std::string header;
    std::string cause;
  };
  const Case cases[] = {
      {"br", "unsupported content encoding \"br\""},
      {"zstd", "unsupported content encoding \"zstd\""},
      {"gzip, gzip", "unsupported content encoding \"gzip\""},
      {"deflate, br", "unsupported content encoding \"br\""},
  };
  for (const Case& c : cases) {
    const Result<Answer> answer = read(c.header, compress(kDoc, 31), 4096);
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
  // Declared past the cap, or past what 64 bits hold (the head's reading
  // gives kLengthPast64Bits then), whatever the coding in the second case.
  const struct {
    const char* codings;
    std::uint64_t declared;
  } declaredPastTheCap[] = {
      {"", std::uint64_t{67108865}},
      {"", kLengthPast64Bits},
      {"gzip", kLengthPast64Bits},
      {"deflate", kLengthPast64Bits},
  };
  for (const auto& c : declaredPastTheCap) {
    WholeBody whole;
    AnswerBody body(whole);
    const Result<void> begun = body.begin(200, c.codings, c.declared);
    ASSERT_FALSE(begun.ok()) << c.codings << " " << c.declared;
    EXPECT_EQ(begun.error(), capCause);
  }
  const std::string mebibyte(std::size_t{1} << 20, ' ');
  for (const bool oneMore : {false, true}) {
    WholeBody whole;
    AnswerBody body(whole);
    Result<void> going = body.begin(200, "", std::nullopt);
    for (int i = 0; i < 64 && going; ++i) going = body.take(mebibyte);
    ASSERT_TRUE(going.ok());
    if (oneMore) {
      const Result<void> past = body.take(" ");
      ASSERT_FALSE(past.ok());
      EXPECT_EQ(past.error(), capCause);
    } else {
      const Result<void> finished = body.finish();
      ASSERT_TRUE(finished.ok());
      EXPECT_EQ(whole.text().size(), kMaxBodyBytes);
    }
  }
  // 65 MiB of spaces behind a valid document, gzip-compressed to a few
  // dozen kilobytes.
  const std::string bomb = compress("{}" + std::string(std::size_t{65} << 20, ' '), 31);
  ASSERT_LT(bomb.size(), std::size_t{1} << 20);
  const Result<Answer> answer = read("gzip", bomb, 16384);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), capCause);
}

}  // namespace
}  // namespace tovran::http
