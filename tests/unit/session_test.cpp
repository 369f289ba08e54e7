#include "session/session.hpp"

#include <gtest/gtest.h>

namespace tovran {
namespace {

TEST(Session, PathForHome) {
  struct Case {
    const char* home;
    std::string path;
  };
  const Case cases[] = {
      {"/home/ana", "/home/ana/.tovrane/session.json"},
      {"/home/ana/", "/home/ana/.tovrane/session.json"},
      {"/home//ana/./x/..", "/home/ana/.tovrane/session.json"},
      {"/", "/.tovrane/session.json"},
      {"/..", "/.tovrane/session.json"},
      {"", ".tovrane/session.json"},
      {nullptr, ".tovrane/session.json"},
      {"rel/dir", "rel/dir/.tovrane/session.json"},
      {"..", "../.tovrane/session.json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sessionFilePathFor(c.home), c.path) << (c.home ? c.home : "(unset)");
  }
}

TEST(Session, EncodesSevenLinesWithEscapes) {
  LocalSession s;
  s.AccessToken = "a&b<c>\"\\\n\x01\xff";
  s.UserEmail = "ana@example.com";
  s.UserName = "";
  s.Plan = "pro\u2028";
  s.SavedAt = *parseRfc3339("2025-03-01T14:05:09.25+05:30");
  const std::string expected =
      "{\n"
      "  \"accessToken\": \"a\\u0026b\\u003cc\\u003e\\\"\\\\\\n\\u0001\\ufffd\",\n"
      "  \"userEmail\": \"ana@example.com\",\n"
      "  \"userName\": \"\",\n"
      "  \"plan\": \"pro\\u2028\",\n"
      "  \"savedAt\": \"2025-03-01T14:05:09.25+05:30\"\n"
      "}";
  const Result<std::string> encoded = encodeSession(s);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  EXPECT_EQ(encoded.value(), expected);
}

TEST(Session, EncodedRecordDecodesToTheSameValues) {
  LocalSession s;
  s.AccessToken = "tok&en";
  s.UserEmail = "e";
  s.UserName = "N\u00e4me";
  s.Plan = "basic";
  s.SavedAt = *parseRfc3339("2025-03-01T08:35:09Z");
  const Result<LocalSession> back = decodeSession(encodeSession(s).value());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->AccessToken, s.AccessToken);
  EXPECT_EQ(back->UserName, s.UserName);
  EXPECT_EQ(back->SavedAt, s.SavedAt);
}

TEST(Session, DecodingRules) {
  struct Case {
    std::string text;
    bool loads;
    std::string token;
  };
  const Case cases[] = {
      {"null", true, ""},
      {"{\"accessToken\":\"t\"}", true, "t"},
      {" {\"ACCESSTOKEN\":\"t\",\"extra\":[1,{}]} ", true, "t"},
      {"{\"accessToken\":\"a\",\"accessToken\":\"b\"}", true, "b"},
      {"{\"accessToken\":\"t\",\"savedAt\":null}", true, "t"},
      {"{\"accessToken\":\"t\",\"savedAt\":\"2025-03-01T08:35:09Z\"}", true, "t"},
      {"", false, ""},
      {"{", false, ""},
      {"[]", false, ""},
      {"\"t\"", false, ""},
      {"{\"accessToken\":\"t\"} x", false, ""},
      {"{\"accessToken\":42}", false, ""},
      {"{\"accessToken\":\"t\",\"savedAt\":17}", false, ""},
      {"{\"accessToken\":\"t\",\"savedAt\":\"tomorrow\"}", false, ""},
      {"{\"accessToken\":\"t\",\"userName\":true}", false, ""},
  };
  for (const Case& c : cases) {
    const Result<LocalSession> r = decodeSession(c.text);
    EXPECT_EQ(r.ok(), c.loads) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r->AccessToken, c.token) << c.text;
    } else {
      EXPECT_NE(r.error(), "") << c.text;
    }
  }
}

}  // namespace
}  // namespace tovran
