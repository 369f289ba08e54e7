// The session file as a login leaves it on disk: its exact bytes, the local
// time stamp in it, where it goes, with which permission bits, what a login
// says when it cannot be written, and that a later command reads back the
// token it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected_screens.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;

// Sets the file-creation mask that the children inherit, for one scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t old_;
};

const std::string kLoginBody =
    R"({"user":{"id":"u-1","name":"Ada Lovelace","role":"user","plan":"pro"},)"
    R"("tokens":{"accessToken":"tok-123"}})";

// The seven lines of a saved session; the values are JSON string contents,
// already escaped.
std::string sessionText(const std::string& token, const std::string& email, const std::string& name,
                        const std::string& plan, const std::string& savedAt) {
  return "{\n  \"accessToken\": \"" + token + "\",\n  \"userEmail\": \"" + email +
         "\",\n  \"userName\": \"" + name + "\",\n  \"plan\": \"" + plan +
         "\",\n  \"savedAt\": \"" + savedAt + "\"\n}";
}

// The text of the savedAt string in a saved session (empty when absent).
std::string savedAtOf(const std::string& text) {
  const std::string key = "\"savedAt\": \"";
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  const std::size_t end = text.find('"', begin);
  return end == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

// A saved time stamp: the instant it names and its zone suffix.
struct Stamp {
  std::chrono::sys_time<std::chrono::nanoseconds> instant;
  std::string zone;
};

// Parses the form the program writes: no fraction for a whole second, no
// trailing zeros in a fraction, "Z" for a zero offset.
std::optional<Stamp> parseStamp(const std::string& s) {
  static const std::regex form(
      R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{0,8}[1-9]))?(Z|([+-])(\d\d):(\d\d))$)");
  std::smatch m;
  if (!std::regex_match(s, m, form)) return std::nullopt;
  using namespace std::chrono;
  auto num = [&m](int i) { return std::stoi(m[i].str()); };
  const year_month_day date{year{num(1)}, month{static_cast<unsigned>(num(2))},
                            day{static_cast<unsigned>(num(3))}};
  if (!date.ok()) return std::nullopt;
  std::string fraction = m[7].str();
  fraction.resize(9, '0');
  nanoseconds local = sys_days{date}.time_since_epoch() + hours{num(4)} + minutes{num(5)} +
                      seconds{num(6)} + nanoseconds{std::stol(fraction)};
  if (m[8].str() != "Z") {
    const minutes offset = hours{num(10)} + minutes{num(11)};
    local -= m[9].str() == "+" ? offset : -offset;
  }
  return Stamp{sys_time<nanoseconds>{local}, m[8].str()};
}

class SessionFile : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    service_.route("POST", "/api/auth/login", {.body = kLoginBody});
  }

  RunOptions loginOptions(const std::string& email = "ada@example.com") const {
    return options({"--email", email, "--pass", "pw-9f3k", "login"});
  }

  std::string authenticating() const { return e2e::authenticating(api()); }
  std::string dir() const { return sessionDir(); }
  std::string path() const { return sessionPath(); }

  UmaskScope umask_{022};
};

TEST_F(SessionFile, LoginWritesSevenLinesWithEscapedValuesAndNoFinalLineFeed) {
  struct Case {
    const char* what;
    std::string email;                         // the --email value
    std::string loginBody;                     // what the service answers
    std::string token, emailJson, name, plan;  // expected, as escaped in the file
  };
  const std::vector<Case> cases = {
      {"plain values", "ada@example.com", kLoginBody, "tok-123", "ada@example.com", "Ada Lovelace",
       "pro"},
      {"empty answer: every member still written", "ada@example.com", "{}", "", "ada@example.com",
       "", ""},
      {"HTML-sensitive characters", "<ada>&co@example.com",
       R"({"user":{"name":"A & B <c>","plan":"p>q"},"tokens":{"accessToken":"a&b=c<d>"}})",
       R"(a\u0026b=c\u003cd\u003e)", R"(\u003cada\u003e\u0026co@example.com)",
       R"(A \u0026 B \u003cc\u003e)", R"(p\u003eq)"},
      {"quotes, backslashes and control characters", "ada@example.com",
       R"({"user":{"name":"q\" s\\ t\t n\n r\r b\b f\f x\u0001 y\u001f z\u007f",)"
       R"("plan":"\u2028line\u2029para"},"tokens":{"accessToken":"/slash/"}})",
       "/slash/", "ada@example.com", "q\\\" s\\\\ t\\t n\\n r\\r b\\b f\\f x\\u0001 y\\u001f z\x7f",
       R"(\u2028line\u2029para)"},
      {"other non-ASCII text as it is", "\xC3\xA9lise@example.com",
       R"({"user":{"name":"\u00c9lise \ud83d\ude00 \u674e","plan":"\u00e9lite"}})", "",
       "\xC3\xA9lise@example.com", "\xC3\x89lise \xF0\x9F\x98\x80 \xE6\x9D\x8E", "\xC3\xA9lite"},
      {"bytes that are not UTF-8, one replacement each",
       "a\xFF"
       "b\xE2\x82"
       "c\xED\xA0\x80"
       "d\xC3",
       kLoginBody, "tok-123", R"(a\ufffdb\ufffd\ufffdc\ufffd\ufffd\ufffdd\ufffd)", "Ada Lovelace",
       "pro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.route("POST", "/api/auth/login", {.body = c.loginBody});
    const RunResult r = sandbox_.run(loginOptions(c.email));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    const std::optional<std::string> text = readFile(path());
    ASSERT_TRUE(text.has_value());
    const std::string savedAt = savedAtOf(*text);
    EXPECT_TRUE(parseStamp(savedAt).has_value()) << savedAt;
    EXPECT_EQ(*text, sessionText(c.token, c.emailJson, c.name, c.plan, savedAt));
  }
}

TEST_F(SessionFile, SavedAtIsTheLocalTimeOfTheLoginWithItsOffset) {
  // POSIX zone strings need no time zone database: "XYZ-5:30" is 5 h 30
  // min east of UTC.
  struct Case {
    std::string tz;
    std::string zone;
  };
  const std::vector<Case> cases = {
      {"UTC", "Z"},        {"UTC0", "Z"},          {"XYZ-5:30", "+05:30"}, {"NPT-5:45", "+05:45"},
      {"ABC+3", "-03:00"}, {"NFT+3:30", "-03:30"}, {"XYZ-14", "+14:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TZ=" + c.tz);
    RunOptions o = loginOptions();
    o.env["TZ"] = c.tz;
    const auto before = std::chrono::system_clock::now();
    const RunResult r = sandbox_.run(o);
    const auto after = std::chrono::system_clock::now();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    const std::string savedAt = savedAtOf(readFile(path()).value_or(""));
    const std::optional<Stamp> stamp = parseStamp(savedAt);
    ASSERT_TRUE(stamp.has_value()) << savedAt;
    EXPECT_EQ(stamp->zone, c.zone) << savedAt;
    // The written clock time, read with the written offset, is the instant
    // of the login: a UTC clock time with a local offset would miss.
    EXPECT_LE(before, stamp->instant) << savedAt;
    EXPECT_GE(after, stamp->instant) << savedAt;
  }
}

TEST_F(SessionFile, NewDirectoryAndFileAreOwnerOnly) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const UmaskScope scope(mask);
    fs::remove_all(dir());
    const RunResult r = sandbox_.run(loginOptions());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(modeOf(dir()), 0700);
    EXPECT_EQ(modeOf(path()), 0600);
  }
}

TEST_F(SessionFile, OverwritingKeepsAnExistingFilesPermissionsAndLeavesNoOldBytes) {
  ASSERT_TRUE(fs::create_directory(dir()));
  ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
  writeFile(path(), std::string(4000, 'x'));
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);

  const RunResult r = sandbox_.run(loginOptions());
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(modeOf(dir()), 0755);
  EXPECT_EQ(modeOf(path()), 0644);
  const std::string text = readFile(path()).value_or("");
  EXPECT_EQ(text,
            sessionText("tok-123", "ada@example.com", "Ada Lovelace", "pro", savedAtOf(text)));
}

TEST_F(SessionFile, PlaceFollowsHomeAndIsRelativeWithoutIt) {
  const TempDir work;
  ASSERT_FALSE(work.path().empty());
  const std::string& home = sandbox_.home();
  struct Case {
    const char* what;
    std::optional<std::string> home;
    std::string shown;  // the path the login reports
    std::string file;   // where the file really is
  };
  const std::vector<Case> cases = {
      {"HOME unset", std::nullopt, ".tovrane/session.json", work.file(".tovrane/session.json")},
      {"HOME empty", "", ".tovrane/session.json", work.file(".tovrane/session.json")},
      {"trailing slash", home + "/", home + "/.tovrane/session.json", path()},
      {"repeated slashes, dot and dot-dot", home + "//./no-such/../",
       home + "/.tovrane/session.json", path()},
      {"relative HOME, missing parents made", "a/b", "a/b/.tovrane/session.json",
       work.file("a/b/.tovrane/session.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work.file(".tovrane"));
    fs::remove_all(work.file("a"));
    fs::remove_all(dir());
    RunOptions o = loginOptions();
    o.env["HOME"] = c.home;
    o.cwd = work.path();
    const RunResult r = sandbox_.run(o);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner + authenticating() +
                         loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", c.shown));
    const std::string text = readFile(c.file).value_or("");
    EXPECT_EQ(text,
              sessionText("tok-123", "ada@example.com", "Ada Lovelace", "pro", savedAtOf(text)));
    EXPECT_EQ(modeOf(fs::path(c.file).parent_path()), 0700);
    EXPECT_FALSE(fs::exists(c.file == path() ? work.file(".tovrane") : path()));
  }
  EXPECT_EQ(modeOf(work.file("a")), 0700);
  EXPECT_EQ(modeOf(work.file("a/b")), 0700);
  EXPECT_FALSE(fs::exists(home + "/no-such"));
}

TEST_F(SessionFile, UnwritableSessionIsAWarningFollowedByEverySuccessLine) {
  // Running as root ignores permission bits, so the way is blocked by
  // things standing where directories or the file should be.
  const std::string& home = sandbox_.home();
  struct Case {
    const char* what;
    std::string home;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"session directory is a file", home, path()},
      {"session file is a directory", home, path()},
      {"HOME is a file", home + "/plain", home + "/plain/.tovrane/session.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir());
    fs::remove_all(home + "/plain");
    const std::string what = c.what;
    if (what == "session directory is a file") writeFile(dir(), "not a directory");
    if (what == "session file is a directory") fs::create_directories(path() + "/inside");
    if (what == "HOME is a file") writeFile(home + "/plain", "plain file");

    RunOptions o = loginOptions();
    o.env["HOME"] = c.home;
    const RunResult r = sandbox_.run(o);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    const std::string head = kBanner + authenticating() + kSessionNotWritten;
    ASSERT_TRUE(r.out.starts_with(head)) << r.out;
    const std::size_t eol = r.out.find('\n', head.size());
    ASSERT_NE(eol, std::string::npos);
    EXPECT_GT(eol, head.size()) << "the warning names no error";
    EXPECT_EQ(r.out.substr(eol + 1),
              loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", c.shown));
  }
  EXPECT_EQ(readFile(home + "/plain"), "plain file");
}

TEST_F(SessionFile, LaterCommandsReadBackTheSavedToken) {
  service_.route(
      "POST", "/api/auth/login",
      {.body = R"({"user":{"name":"Ada"},"tokens":{"accessToken":"a&b<c>\"d\\e\u00e9"}})"});
  service_.route("GET", "/api/user/profile", {.status = 401, .body = R"({"error":"expired"})"});
  for (const char* tz : {"UTC", "XYZ-5:30"}) {
    SCOPED_TRACE(tz);
    service_.clearRequests();
    RunOptions login = loginOptions();
    login.env["TZ"] = tz;
    ASSERT_EQ(sandbox_.run(login).exitStatus, 0);
    ASSERT_EQ(run({"status"}).exitStatus, 0);
    const auto asked = service_.requestsTo("GET", "/api/user/profile");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer a&b<c>\"d\\e\xC3\xA9");
  }
}

}  // namespace
}  // namespace tovran::e2e
