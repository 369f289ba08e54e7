// The session file as a login leaves it on disk: its exact bytes, the local
// time stamp in it, where it goes, with which permission bits, that it is
// replaced whole or not at all (faults, a full file system, links, logins
// at once), what a login says when it cannot be written, and that a later
// command reads back the token it holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "run_conditions.hpp"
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

// A session file that some earlier login left.
const std::string kOldSession =
    "{\n  \"accessToken\": \"old-token\",\n  \"userEmail\": \"old@example.com\",\n"
    "  \"userName\": \"Old\",\n  \"plan\": \"basic\",\n  \"savedAt\": \"2025-03-01T08:35:09Z\"\n}";

// A login answer for Ada with this access token (plain text, no escapes).
std::string loginBody(const std::string& token) {
  return R"({"user":{"id":"u-1","name":"Ada Lovelace","role":"user","plan":"pro"},)"
         R"("tokens":{"accessToken":")" +
         token + "\"}}";
}

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes zeros into a new file until the file system is full.
bool fillUp(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, '\0');
  int err = 0;
  for (;;) {
    if (::write(fd, block.data(), block.size()) < 0) {
      err = errno;
      break;
    }
  }
  ::close(fd);
  return err == ENOSPC;
}

// The cause a save-failure warning must name: exactly `start`, or, when
// `end` is set, any text that begins with `start` and ends with `end` (a
// temporary file's random name, a size in between).
struct Cause {
  std::string start;
  std::string end{};
};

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

  // The output of a login whose save failed: the warning with `cause`,
  // then every success line, the session line saying "Not Saved".
  void expectNotSaved(const std::string& out, const Cause& cause, const std::string& shown) const {
    const std::string head = kBanner + authenticating() + kSessionNotWritten;
    const std::string tail =
        "\n" + loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", shown, false);
    ASSERT_TRUE(out.starts_with(head) && out.ends_with(tail)) << out;
    const std::string named = out.substr(head.size(), out.size() - head.size() - tail.size());
    if (cause.end.empty()) {
      EXPECT_EQ(named, cause.start);
    } else {
      EXPECT_TRUE(named.starts_with(cause.start) && named.ends_with(cause.end) &&
                  named.size() > cause.start.size() + cause.end.size() &&
                  named.find('\n') == std::string::npos)
          << named;
    }
  }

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
      {"no user in the answer: every member still written", "ada@example.com",
       R"({"tokens":{"accessToken":"t-0"}})", "t-0", "ada@example.com", "", ""},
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
       R"({"user":{"name":"\u00c9lise \ud83d\ude00 \u674e","plan":"\u00e9lite"},)"
       R"("tokens":{"accessToken":"t-1"}})",
       "t-1", "\xC3\xA9lise@example.com", "\xC3\x89lise \xF0\x9F\x98\x80 \xE6\x9D\x8E",
       "\xC3\xA9lite"},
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

// The directory's mode follows the umask; the file is 0600 whatever the
// umask, also one that takes the owner's own read permission (0400).
TEST_F(SessionFile, NewDirectoryAndFileAreOwnerOnly) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0477}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const UmaskScope scope(mask);
    fs::remove_all(dir());
    const RunResult r = sandbox_.run(loginOptions());
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + authenticating() +
                         loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", path()));
    EXPECT_EQ(modeOf(dir()), static_cast<int>(0700 & ~mask));
    EXPECT_EQ(modeOf(path()), 0600);
  }
  ::chmod(dir().c_str(), 0700);  // listable again, for the clean-up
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

// How a save that failed is reported: the warning names the first step
// that failed, and every success line follows, the session line saying
// that the session was not saved.
TEST_F(SessionFile, UnwritableSessionIsAWarningFollowedByEverySuccessLine) {
  // Running as root ignores permission bits, so the way is blocked by
  // things standing where directories or the file should be.
  const std::string& home = sandbox_.home();
  struct Case {
    const char* what;
    std::string home;
    std::string shown;
    Cause cause;
  };
  const std::vector<Case> cases = {
      {"session directory is a file", home, path(), {"mkdir " + dir() + ": not a directory"}},
      {"session file is a directory",
       home,
       path(),
       {"rename " + dir() + "/.session.json.", " " + path() + ": is a directory"}},
      {"HOME is a file",
       home + "/plain",
       home + "/plain/.tovrane/session.json",
       {"mkdir " + home + "/plain/.tovrane: not a directory"}},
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
    expectCleanExit(r);
    expectNotSaved(r.out, c.cause, c.shown);
  }
  EXPECT_EQ(readFile(home + "/plain"), "plain file");
}

TEST_F(SessionFile, DirectoryThatCannotBeMadeIsTheCauseOfTheWarning) {
  ASSERT_EQ(::chmod(sandbox_.home().c_str(), 0555), 0);
  std::string why;
  const std::optional<RunOptions> o = withPermissionsEnforced(loginOptions(), sandbox_.home(), why);
  if (!o) GTEST_SKIP() << why;
  const RunResult r = sandbox_.run(*o);
  ::chmod(sandbox_.home().c_str(), 0700);
  expectCleanExit(r);
  expectNotSaved(r.out, {"mkdir " + dir() + ": permission denied"}, path());
  EXPECT_FALSE(fs::exists(dir()));
}

// Every way a save can end, and what stays on disk: either the new record
// stands whole at the path as a regular file of mode 0600, or the old file
// is there byte for byte; no temporary file is left. The faults are real:
// the file-size limit makes the write fail, whether the shell left SIGXFSZ
// ignored or at its default action (the program ignores it itself, so the
// limit never ends it).
TEST_F(SessionFile, SaveReplacesTheWholeFileOrLeavesTheOldOneByteForByte) {
  enum class End { Saved, NotSaved, NoToken };
  struct Case {
    const char* what;
    std::string answer;  // the service's login answer
    End end;
    std::string token{};            // Saved: the token in the new record
    std::string old = kOldSession;  // the file before the login
    mode_t oldMode = 0600;
    std::string linkTo{};      // when set, session.json is a symbolic link to this
    std::string shellSetup{};  // when set, the run goes through the shell
    Cause cause{};             // NotSaved
  };
  const std::string elsewhere = sandbox_.home() + "/elsewhere.json";
  const std::string bigToken(4000, 'b');
  const std::string tempStart = "write " + dir() + "/.session.json.";
  const std::vector<Case> cases = {
      {"a 0644 file, longer than the new record: it comes back 0600", loginBody("tok-1"),
       End::Saved, "tok-1", std::string(4000, 'x'), 0644},
      {"a symbolic link to another file: replaced, its target untouched", loginBody("tok-2"),
       End::Saved, "tok-2", "", 0600, elsewhere},
      {"a symbolic link to nothing: replaced, nothing made at its target", loginBody("tok-3"),
       End::Saved, "tok-3", "", 0600, sandbox_.home() + "/missing.json"},
      {"the file-size limit refuses the write",
       loginBody(bigToken),
       End::NotSaved,
       "",
       kOldSession,
       0600,
       "",
       "trap '' XFSZ && ulimit -f 2",
       {tempStart, ": file too large"}},
      {"the file-size limit with SIGXFSZ at its default action: refused the same way",
       loginBody(bigToken),
       End::NotSaved,
       "",
       kOldSession,
       0600,
       "",
       "trap - XFSZ && ulimit -f 2",
       {tempStart, ": file too large"}},
      {"a record past the largest session file (200,000 '&', six bytes each)",
       loginBody(std::string(200000, '&')),
       End::NotSaved,
       "",
       kOldSession,
       0600,
       "",
       "",
       {"the session record (", " bytes) is larger than a session file may be (1048576 bytes)"}},
      {"200 {}", "{}", End::NoToken},
      {R"(200 {"tokens":{}})", R"({"user":{"name":"Ada"},"tokens":{}})", End::NoToken},
      {"200 with an empty token", loginBody(""), End::NoToken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir());
    fs::remove(elsewhere);
    ASSERT_TRUE(fs::create_directory(dir()));
    ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
    if (c.linkTo.empty()) {
      writeFile(path(), c.old);
      ASSERT_EQ(::chmod(path().c_str(), c.oldMode), 0);
    } else {
      writeFile(elsewhere, "someone else's file");
      ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
      fs::create_symlink(c.linkTo, path());
    }
    service_.route("POST", "/api/auth/login", {.body = c.answer});
    const RunOptions o =
        c.shellSetup.empty() ? loginOptions() : throughShell(loginOptions(), c.shellSetup);
    const RunResult r = sandbox_.run(o);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.err, "");
    const std::string head = kBanner + authenticating();
    const std::string text = readFile(path()).value_or("(none)");
    switch (c.end) {
      case End::Saved:
        expectCleanExit(r);
        EXPECT_EQ(r.out,
                  head + loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", path()));
        EXPECT_EQ(text,
                  sessionText(c.token, "ada@example.com", "Ada Lovelace", "pro", savedAtOf(text)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path())));
        EXPECT_EQ(modeOf(path()), 0600);
        break;
      case End::NotSaved:
        expectCleanExit(r);
        expectNotSaved(r.out, c.cause, path());
        break;
      case End::NoToken:
        expectCleanExit(r);
        EXPECT_EQ(r.out, head + kNoAccessToken);
        break;
    }
    if (c.end != End::Saved) {
      EXPECT_EQ(text, c.old);
      EXPECT_EQ(modeOf(path()), static_cast<int>(c.oldMode));
    }
    if (!c.linkTo.empty()) {
      EXPECT_EQ(readFile(elsewhere), "someone else's file");
      EXPECT_EQ(modeOf(elsewhere), 0644);
      EXPECT_FALSE(fs::exists(sandbox_.home() + "/missing.json"));
    }
    EXPECT_EQ(modeOf(dir()), 0755);
    EXPECT_EQ(namesIn(dir()), std::vector<std::string>{"session.json"});
  }
}

TEST_F(SessionFile, FullFileSystemLeavesTheOldSessionWhole) {
  ASSERT_TRUE(fs::create_directory(dir()));
  const Mount small = Mount::tmpfs(dir(), 4 * 4096);
  if (!small.ok()) GTEST_SKIP() << small.why();
  writeFile(path(), kOldSession);
  ASSERT_EQ(::chmod(path().c_str(), 0600), 0);
  ASSERT_TRUE(fillUp(dir() + "/filler"));
  // Longer than the page the old file frees when it is cut to nothing.
  service_.route("POST", "/api/auth/login", {.body = loginBody(std::string(10000, 't'))});
  const RunResult r = sandbox_.run(loginOptions());
  expectCleanExit(r);
  expectNotSaved(r.out, {"write " + dir() + "/.session.json.", ": no space left on device"},
                 path());
  EXPECT_EQ(readFile(path()), kOldSession);
  EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"filler", "session.json"}));
}

// Logins at once into one home, each given a token of its own length, with
// status runs beside them. Once they have all ended the file holds one
// whole record of one of them; no status ever finds the session missing
// (the file stands whole at every moment). Tokens up to 900 kB make each
// write long enough that a file rewritten in place would be caught half
// written.
TEST_F(SessionFile, ConcurrentLoginsLeaveOneWholeRecordAndStatusAlwaysFindsIt) {
  const std::vector<std::size_t> lengths = {8, 3000, 100000, 900000};
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    tokens.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
    service_.route("POST", "/l" + std::to_string(i) + "/auth/login",
                   {.body = loginBody(tokens.back())});
  }
  const ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  putSession(kOldSession);
  ASSERT_EQ(::chmod(path().c_str(), 0600), 0);
  constexpr int kRounds = 8;
  constexpr std::size_t kStatusRuns = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Process> running;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      RunOptions o = loginOptions();
      o.args.insert(o.args.begin(), {"--api", service_.url("/l" + std::to_string(i))});
      running.push_back(sandbox_.start(o));
      if (i < kStatusRuns)
        running.push_back(sandbox_.start(options({"--api", closed.url(), "status"})));
    }
    for (Process& p : running) {
      const RunResult r = p.wait(runLimitOf(Command::Login));
      expectCleanExit(r);
      EXPECT_EQ(r.out.find("No active login session"), std::string::npos) << r.out;
    }
    const std::string text = readFile(path()).value_or("");
    const std::string savedAt = savedAtOf(text);
    std::size_t matches = 0;
    for (const std::string& token : tokens) {
      matches += text == sessionText(token, "ada@example.com", "Ada Lovelace", "pro", savedAt);
    }
    EXPECT_EQ(matches, 1u) << text.substr(0, 200) << " ... (" << text.size() << " bytes)";
    EXPECT_EQ(modeOf(path()), 0600);
    EXPECT_EQ(namesIn(dir()), std::vector<std::string>{"session.json"});
  }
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
