#include "session/session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tovran {
namespace {

namespace fs = std::filesystem;

// HOME aimed at a fresh directory for one test, and put back after it.
class SessionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovran-unit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    if (const char* old = std::getenv("HOME")) oldHome_ = old;
    ASSERT_EQ(::setenv("HOME", home_.c_str(), 1), 0);
  }
  void TearDown() override {
    if (oldHome_) {
      ::setenv("HOME", oldHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::string file() const { return home_ + "/.tovrane/session.json"; }
  std::string fileText() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string home_;
  std::optional<std::string> oldHome_;
};

// Loading and saving share one bound: a record that fills it exactly is
// saved and loads again; one byte more is refused by both, and the refused
// save leaves the file as it was.
TEST_F(SessionStore, TheLargestFileSavedIsTheLargestLoaded) {
  LocalSession s;
  s.SavedAt = *parseRfc3339("2025-03-01T08:35:09Z");
  const std::size_t overhead = encodeSession(s).value().size();
  s.AccessToken = std::string(kMaxSessionFileBytes - overhead, 't');
  ASSERT_EQ(encodeSession(s).value().size(), kMaxSessionFileBytes);
  const Result<void> saved = saveSession(s);
  ASSERT_TRUE(saved.ok()) << saved.error();
  const Result<LocalSession> loaded = loadSession();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->AccessToken, s.AccessToken);

  const std::string before = fileText();
  s.AccessToken += 't';
  const Result<void> refused = saveSession(s);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "the session record (1048577 bytes) is larger than a session file may be (1048576 "
            "bytes)");
  EXPECT_EQ(fileText(), before);

  std::ofstream(file(), std::ios::binary | std::ios::app) << ' ';
  const Result<LocalSession> tooLarge = loadSession();
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.error(), "read " + file() + ": file too large");
}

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
