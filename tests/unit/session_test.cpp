/*
 * Checks how a session record becomes JSON and is read back, and how it is kept in a file under
 * the home directory. Path rules, encoding and decoding are tested on plain values first, then
 * loading and saving on a real file. loadSession and saveSession take no path and find the file
 * through HOME, which belongs to the whole process. The file tests therefore create a ScratchHome
 * before the first such call and keep it alive until the last.
 */
#include "session/session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "files.hpp"
#include "temp_dir.hpp"

namespace tovran {
namespace {

namespace fs = std::filesystem;

// HOME set to a fresh directory while it lives; the old value comes back.
class ScratchHome {
 public:
  ScratchHome() {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid afterwards.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", dir_.path().c_str(), 1);
  }
  // The body runs before the members are destroyed, so HOME stops naming the temporary directory
  // before dir_ goes away. A HOME that was not set is removed again rather than left empty.
  ~ScratchHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // A copy would put the old HOME back a second time, at the end of its own life.
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::string& path() const { return dir_.path(); }

 private:
  // No value means that HOME was not set, which differs from a HOME set to an empty string.
  std::optional<std::string> old_;
  support::TempDir dir_;
};

// The path is tidied as text: doubled slashes and "." go, and "x/.." cancels out. A ".." above the
// root is dropped, while a leading one in a relative path stays. An empty and an unset home both
// give a path relative to the working directory.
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

// One member of the wrong type fails the whole record; no partly filled session is returned. A
// bare null loads as an empty record, keys match in any letter case, the last of two equal keys
// wins, and text after the object is refused.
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

// The session file under $HOME as a signed-in user's commands load it:
// the token they send, and the file left as it was.
TEST(Session, LoadsTheTokenOfTheFileUnderHome) {
  struct Case {
    const char* what;
    std::string file;
    std::string token;
  };
  const Case cases[] = {
      {"only the token", R"({"accessToken":"tok-123"})", "tok-123"},
      {"a full record with an offset and a fraction",
       "{\n  \"accessToken\": \"tok-123\",\n  \"userEmail\": \"ada@example.com\",\n"
       "  \"userName\": \"Ada\",\n  \"plan\": \"pro\",\n"
       "  \"savedAt\": \"2025-03-01T14:05:09.25+05:30\"\n}",
       "tok-123"},
      {"savedAt null", R"({"accessToken":"tok-123","savedAt":null})", "tok-123"},
      {"savedAt in UTC on a leap day", R"({"savedAt":"2024-02-29T23:59:59Z","accessToken":"t"})",
       "t"},
      {"key in another letter case", R"({"ACCESSTOKEN":"tok-up"})", "tok-up"},
      {"the later of two equal keys", R"({"accessToken":"first","accessToken":"second"})",
       "second"},
      {"unknown members ignored", R"({"x":[1,{"y":null}],"accessToken":"tok-123","n":1.5e3})",
       "tok-123"},
      {"escapes decoded", R"({"accessToken":"a\u0026b\u003cc\u003e\/d"})", "a&b<c>/d"},
      {"white space around the object", "\n\t {\"accessToken\" : \"tok-123\"} \r\n", "tok-123"},
  };
  const ScratchHome home;
  // With an empty path the file would be written under the root directory, so the test stops here
  // instead.
  ASSERT_FALSE(home.path().empty());
  const std::string path = home.path() + "/.tovrane/session.json";
  fs::create_directories(home.path() + "/.tovrane");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream is a temporary that closes at the end of this statement, so the whole text is in
    // the file before loadSession opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
    const Result<LocalSession> loaded = loadSession();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->AccessToken, c.token);
    EXPECT_EQ(support::readFile(path), c.file);
  }
}

// Loading and saving share one bound: a record that fills it exactly is
// saved and loads again; one byte more is refused by both, and the refused
// save leaves the file as it was.
TEST(SessionStore, TheLargestFileSavedIsTheLargestLoaded) {
  const ScratchHome home;
  ASSERT_FALSE(home.path().empty());
  const std::string file = home.path() + "/.tovrane/session.json";
  LocalSession s;
  s.SavedAt = *parseRfc3339("2025-03-01T08:35:09Z");
  // This is the size of the record with an empty token. Each 't' needs no escape and adds exactly
  // one byte, so a token of the limit minus this size fills the file to its last byte.
  const std::size_t overhead = encodeSession(s).value().size();
  s.AccessToken = std::string(kMaxSessionFileBytes - overhead, 't');
  ASSERT_EQ(encodeSession(s).value().size(), kMaxSessionFileBytes);
  const Result<void> saved = saveSession(s);
  ASSERT_TRUE(saved.ok()) << saved.error();
  const Result<LocalSession> loaded = loadSession();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->AccessToken, s.AccessToken);

  const std::optional<std::string> before = support::readFile(file);
  s.AccessToken += 't';
  const Result<void> refused = saveSession(s);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "the session record (1048577 bytes) is larger than a session file may be (1048576 "
            "bytes)");
  EXPECT_EQ(support::readFile(file), before);

  // The saved file has exactly 1048576 bytes, and this space makes it 1048577. White space after
  // the object is accepted by the decoder, so the size alone causes the refusal.
  std::ofstream(file, std::ios::binary | std::ios::app) << ' ';
  const Result<LocalSession> tooLarge = loadSession();
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.error(), "read " + file + ": file too large");
}

}  // namespace
}  // namespace tovran
