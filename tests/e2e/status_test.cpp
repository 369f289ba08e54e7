// The status report as a user sees it: which session files count as a
// sign-in, the profile request, the framed report with its labels and
// renewal notice, and the short answers when the service cannot be reached
// or does not recognise the token.
#include "expected/status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;

// How the report shows the full user of profileBody().
const ProfileShown kAda = {"Ada Lovelace",
                           "ada@example.com",
                           "Pro Annual",
                           "PRO",
                           kActiveLabel,
                           "2026-01-31T00:00:00Z",
                           "42",
                           "5",
                           "2",
                           "1000"};

// A profile answer: the members of a full user, some replaced by other
// JSON text or left out (nullopt), in the original order; replacements of
// keys the user does not have are added at the end.
using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Copies the default members, applies the changes in order and joins what is left into
// {"user":{...}}. Values are raw JSON text, so a string carries its own quotes: {"email", R"("")"}
// gives "email":"", while {"max_devices", "1e3"} gives a bare number. That is how the cases put a
// wrong type in place of a right one.
std::string profileBody(const Changes& changes = {}) {
  Changes members = {
      {"id", R"("u-1")"},
      {"name", R"("Ada Lovelace")"},
      {"email", R"("ada@example.com")"},
      {"role", R"("user")"},
      {"plan", R"("pro")"},
      {"plan_status", R"("active")"},
      {"plan_expires_at", R"("2026-01-31T00:00:00Z")"},
      {"max_devices", "5"},
      {"remaining_days", "42"},
      {"is_expired", "false"},
      {"effective_status", R"("active")"},
      {"active_sessions_count", "2"},
      {"plan_details", R"({"name":"Pro Annual","price":99.5,"speed_mbps":1000})"},
  };
  // A replaced member keeps its place in the order. Keys are compared exactly, letter case
  // included, and at most one member can match because the defaults are distinct and a key is
  // appended only when it was not found.
  for (const auto& [key, value] : changes) {
    bool found = false;
    for (auto& member : members) {
      if (member.first == key) {
        member.second = value;
        found = true;
      }
    }
    // A nullopt for an unknown key is appended too, but the join below skips it, so it has no
    // effect.
    if (!found) members.emplace_back(key, value);
  }
  std::string user;
  for (const auto& [key, value] : members) {
    // nullopt drops the member altogether, while the text "null" writes a member whose value is
    // null. The cases "missing status" and "null status" rely on this difference.
    if (!value) continue;
    // The comma depends on text already written, not on the position in the list, so leaving out
    // the first member leaves no stray comma at the start.
    if (!user.empty()) user += ',';
    // Neither key nor value is escaped here; a caller must pass text that is already valid inside
    // JSON, unless broken JSON is what it wants.
    user += "\"" + key + "\":" + *value;
  }
  return R"({"user":{)" + user + "}}";
}

// Fixture for the status runs. The cases of one test share one home and one fake service, so
// whatever a case depends on (session file, route, request log) has to be set again before its
// run.
class Status : public E2eTest {
 protected:
  // The line expected once a usable token was found. Tests where no session counts as a sign-in
  // leave it out of the expected output, which shows that status stopped before asking.
  std::string querying() const { return statusQuery(api()); }

  // Runs status with a signed-in session and the profile answer given.
  RunResult statusWith(const Reply& reply) {
    putToken("tok-123");
    // Without this the requests of earlier cases would still be counted, and a check for exactly
    // one request would fail from the second case on.
    service_.clearRequests();
    // Loops over cases register this same route again and again, and count on the latest answer
    // being the one served.
    service_.route("GET", "/api/user/profile", reply);
    return runClean({"status"});
  }
};

TEST_F(Status, WithoutASessionFileGivesGuidanceAndMakesNoRequest) {
  const RunResult r = runClean({"status"});
  EXPECT_EQ(r.out, kBanner + kNoSession);
  EXPECT_TRUE(service_.requests().empty());
  // The run leaves the session directory behind but no file in it: looking for a session makes the
  // place where one would be, without inventing a record.
  EXPECT_TRUE(fs::is_directory(sessionDir()));
  EXPECT_FALSE(fs::exists(sessionPath()));
}

// A sign-in needs the whole file to be one JSON object with a non-empty string token. One bad
// member voids the record even when the token is good: userEmail must be text if present, and
// savedAt a real date and time with a zone. 2025-02-29 fails because 2025 is not a leap year.
// Leaving those members out is fine, as the case "only the token" in the next test shows.
TEST_F(Status, SessionFilesThatAreNoSignIn) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty token", R"({"accessToken":""})"},
      {"null token", R"({"accessToken":null,"userEmail":"ada@example.com"})"},
      {"the file holds null", "null"},
      {"empty object", "{}"},
      {"empty file", ""},
      {"white space only", " \n"},
      {"not JSON", "accessToken=tok-123"},
      {"cut short", R"({"accessToken":"tok-123")"},
      {"garbage after the value", R"({"accessToken":"tok-123"} x)"},
      {"two values", R"({"accessToken":"tok-123"}{})"},
      {"an array", R"([{"accessToken":"tok-123"}])"},
      {"a string", R"("tok-123")"},
      {"token is a number", R"({"accessToken":123})"},
      {"other member of the wrong type", R"({"accessToken":"tok-123","userEmail":5})"},
      {"savedAt is a number", R"({"accessToken":"tok-123","savedAt":1740818109})"},
      {"savedAt is free text", R"({"accessToken":"tok-123","savedAt":"yesterday"})"},
      {"savedAt with a space for T",
       R"({"accessToken":"tok-123","savedAt":"2025-03-01 08:35:09Z"})"},
      {"savedAt without a zone", R"({"accessToken":"tok-123","savedAt":"2025-03-01T08:35:09"})"},
      {"savedAt on a day that does not exist",
       R"({"accessToken":"tok-123","savedAt":"2025-02-29T08:35:09Z"})"},
      {"savedAt with a 24-hour offset",
       R"({"accessToken":"tok-123","savedAt":"2025-03-01T08:35:09+24:00"})"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    putSession(text);
    const RunResult r = runClean({"status"});
    // A damaged file gives the same guidance as a missing one, with no parse error and no query
    // line.
    EXPECT_EQ(r.out, kBanner + kNoSession);
    // A file that does not count is neither deleted nor repaired.
    EXPECT_EQ(readFile(sessionPath()), text) << "status changed the session file";
  }
  // The log is not cleared inside the loop, so this one check covers all the cases above.
  EXPECT_TRUE(service_.requests().empty());
}

// Status sends the token of the session it loaded (the variants of the
// file's text are decodeSession's and loadSession's, tests/unit/
// session_test.cpp; the request's whole shape is account_service_test.cpp's)
// and leaves the file as it was.
TEST_F(Status, SendsTheSavedTokenToTheProfileEndpoint) {
  // A 401 without a user ends in one short line, so the output is simple to state and the test can
  // dwell on the request.
  service_.route("GET", "/api/user/profile", {.status = 401, .body = R"({"error":"expired"})"});
  struct Case {
    const char* what;
    std::string file;
    std::string bearer;
  };
  // The second record also shows that savedAt may have a fraction (.25) and a non-zero offset
  // (+05:30), next to the malformed stamps refused in the test above.
  const std::vector<Case> cases = {
      {"only the token", R"({"accessToken":"tok-123"})", "tok-123"},
      {"a full record with an offset and a fraction",
       "{\n  \"accessToken\": \"tok-456\",\n  \"userEmail\": \"ada@example.com\",\n"
       "  \"userName\": \"Ada\",\n  \"plan\": \"pro\",\n"
       "  \"savedAt\": \"2025-03-01T14:05:09.25+05:30\"\n}",
       "tok-456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putSession(c.file);
    service_.clearRequests();
    const RunResult r = runClean({"status"});
    EXPECT_EQ(r.out, kBanner + querying() + kExpiredToken);
    // Together with the count for the profile path below, this rules out a retry as well as a
    // request to some other path.
    EXPECT_EQ(service_.requests().size(), 1u);
    const auto asked = service_.requestsTo("GET", "/api/user/profile");
    // Stops the test on a mismatch, since the next line reads asked[0], which an empty list does
    // not have.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer " + c.bearer);
    // Being told that the token is not recognised does not sign the user out on disk; the file
    // stays for the next command.
    EXPECT_EQ(readFile(sessionPath()), c.file) << "status changed the session file";
  }
}

TEST_F(Status, UnreachableServiceEndsAfterTheFailureLine) {
  const ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  putToken("tok-123");
  // The --api option points this run away from the fixture's service, so the expected lines are
  // built from closed.url(); querying() would name the wrong address.
  const RunResult r = runClean({"--api", closed.url(), "status"});
  const std::string head = kBanner + statusQuery(closed.url()) + statusNoResponse(closed.url());
  // Must stop the test on failure: with output shorter than head, the substr below would throw
  // instead of reporting what was printed.
  ASSERT_TRUE(r.out.starts_with(head)) << r.out;
  const std::string cause = r.out.substr(head.size());
  // The cause still has its line feed, so a size of 1 would be a bare line end with no text before
  // it.
  EXPECT_GT(cause.size(), 1u) << "no cause given";
  // One line and nothing after it: no report, no network status block.
  EXPECT_EQ(cause.find('\n'), cause.size() - 1) << cause;
}

// A usable answer needs a user object with a non-empty e-mail and the right type in each known
// member, shown or not; one bad member voids the whole answer. Integers must be written plainly:
// 1e3 is refused although it equals 1000, and 9223372036854775808 is one past the largest signed
// 64-bit value. The user sees the same line whatever the reason.
TEST_F(Status, AnswersWithoutAUserGiveTheExpiredTokenLineOnly) {
  struct Case {
    const char* what;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"401 with an error text", {.status = 401, .body = R"({"error":"Token expired"})"}},
      {"200 with an empty object", {.body = "{}"}},
      {"user null", {.body = R"({"user":null})"}},
      {"empty e-mail", {.body = profileBody({{"email", R"("")"}})}},
      {"no e-mail", {.body = profileBody({{"email", std::nullopt}})}},
      {"price as text, though never shown",
       {.body =
            profileBody({{"plan_details", R"({"name":"Pro","price":"9.99","speed_mbps":1})"}})}},
      {"is_expired as text", {.body = profileBody({{"is_expired", R"("true")"}})}},
      {"remaining_days with a fraction", {.body = profileBody({{"remaining_days", "1.5"}})}},
      {"max_devices with an exponent", {.body = profileBody({{"max_devices", "1e3"}})}},
      {"active_sessions_count beyond 64 bits",
       {.body = profileBody({{"active_sessions_count", "9223372036854775808"}})}},
      {"e-mail as a number", {.body = profileBody({{"email", "5"}})}},
      {"plan_details as text", {.body = profileBody({{"plan_details", R"("pro")"}})}},
      {"role as a number, though never shown", {.body = profileBody({{"role", "1"}})}},
      {"user as an array", {.body = R"({"user":[]})"}},
      {"garbage after the value", {.body = profileBody() + " x"}},
      {"not JSON", {.status = 502, .body = "<html>Bad Gateway</html>", .contentType = "text/html"}},
      {"empty body", {.status = 200, .body = ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = statusWith(c.reply);
    EXPECT_EQ(r.out, kBanner + querying() + kExpiredToken);
    // The session survives an unusable answer too, even a 502 page that says nothing about the
    // token.
    EXPECT_EQ(readFile(sessionPath()), R"({"accessToken":"tok-123"})");
  }
}

// The body decides, not the status code: a full user in a 404 or 500 is reported like one in a
// 200, while the test above shows a 200 without a user being refused.
TEST_F(Status, ReportShowsTheProfileWhateverTheStatusCode) {
  struct Case {
    const char* what;
    Reply reply;
    ProfileShown shown = kAda;
    // Whether the renewal notice is expected. It goes with the label: true wherever
    // effective_status is anything but exactly "active".
    bool renewal;
  };
  // Applies the change to a copy of kAda, so each case names only the fields that differ from the
  // full user and kAda itself stays untouched.
  const auto with = [](auto change) {
    ProfileShown s = kAda;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"active plan", {.body = profileBody()}, kAda, false},
      {"500 with a full user", {.status = 500, .body = profileBody()}, kAda, false},
      {"404 with a full user", {.status = 404, .body = profileBody()}, kAda, false},
      {"expired flag does not matter while active",
       {.body = profileBody(
            {{"is_expired", "true"}, {"plan_status", R"("expired")"}, {"remaining_days", "-3"}})},
       with([](ProfileShown& s) { s.days = "-3"; }),
       false},
      {"Active",
       {.body = profileBody({{"effective_status", R"("Active")"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark + "ACTIVE"; }),
       true},
      {"ACTIVE",
       {.body = profileBody({{"effective_status", R"("ACTIVE")"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark + "ACTIVE"; }),
       true},
      {"active with a trailing space",
       {.body = profileBody({{"effective_status", R"("active ")"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark + "ACTIVE "; }),
       true},
      {"expired",
       {.body = profileBody({{"effective_status", R"("expired")"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark + "EXPIRED"; }),
       true},
      {"non-ASCII status",
       {.body = profileBody({{"effective_status", R"("suspendu \u00e9t\u00e9")"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark + "SUSPENDU \xC3\x89T\xC3\x89"; }),
       true},
      {"empty status",
       {.body = profileBody({{"effective_status", R"("")"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark; }),
       true},
      {"missing status",
       {.body = profileBody({{"effective_status", std::nullopt}})},
       with([](ProfileShown& s) { s.label = kInactiveMark; }),
       true},
      {"null status",
       {.body = profileBody({{"effective_status", "null"}})},
       with([](ProfileShown& s) { s.label = kInactiveMark; }),
       true},
      {"missing plan_details",
       {.body = profileBody({{"plan_details", std::nullopt}})},
       with([](ProfileShown& s) {
         // Plan name and speed come from plan_details alone; the tier comes from the plan member,
         // so it still reads PRO.
         s.planName = "";
         s.speed = "0";
       }),
       false},
      {"null plan_details; an unknown member is ignored whatever it holds",
       {.body = profileBody({{"plan_details", "null"}, {"x", R"({"price":"ignored"})"}})},
       with([](ProfileShown& s) {
         s.planName = "";
         s.speed = "0";
       }),
       false},
      {"integer price, negative speed",
       {.body = profileBody({{"plan_details", R"({"name":"Lite","price":10,"speed_mbps":-1})"}})},
       with([](ProfileShown& s) {
         // A whole-number price is accepted where a price as text voids the answer, and a negative
         // speed is shown as sent, not raised to 0.
         s.planName = "Lite";
         s.speed = "-1";
       }),
       false},
      {"tier upper-cased, missing plan",
       {.body = profileBody({{"plan", std::nullopt}})},
       with([](ProfileShown& s) { s.tier = ""; }),
       false},
      {"tier with non-ASCII letters",
       {.body = profileBody({{"plan", R"("\u00e9lite \u00df \u01c6")"}})},
       with([](ProfileShown& s) { s.tier = "\xC3\x89LITE \xC3\x9F \xC7\x84"; }),
       false},
      {"expiry as free text",
       {.body = profileBody({{"plan_expires_at", R"("next Tuesday, maybe")"}})},
       with([](ProfileShown& s) { s.expires = "next Tuesday, maybe"; }),
       false},
      {"expiry with an offset, not reformatted",
       {.body = profileBody({{"plan_expires_at", R"("2026-01-31T05:30:00.500+05:30")"}})},
       with([](ProfileShown& s) { s.expires = "2026-01-31T05:30:00.500+05:30"; }),
       false},
      {"empty expiry, negative days",
       {.body = profileBody({{"plan_expires_at", R"("")"}, {"remaining_days", "-12"}})},
       with([](ProfileShown& s) {
         s.expires = "";
         s.days = "-12";
       }),
       false},
      {"64-bit limits",
       {.body = profileBody({{"max_devices", "9223372036854775807"},
                             {"active_sessions_count", "-9223372036854775808"}})},
       with([](ProfileShown& s) {
         // Both ends of the signed 64-bit range must print digit for digit, with no rounding
         // through a floating-point number.
         s.devices = "9223372036854775807";
         s.sessions = "-9223372036854775808";
       }),
       false},
      {"missing name and numbers",
       {.body = profileBody({{"name", std::nullopt},
                             {"max_devices", std::nullopt},
                             {"remaining_days", "null"},
                             {"active_sessions_count", std::nullopt}})},
       with([](ProfileShown& s) {
         s.name = "";
         // The two counts are left out and remaining_days is null, so both ways of having no
         // number are seen to give 0.
         s.devices = "0";
         s.days = "0";
         s.sessions = "0";
       }),
       false},
      {"wide characters are not padded",
       {.body = profileBody({{"name", R"("\u674e\u96f7 \ud83d\ude00")"}})},
       with([](ProfileShown& s) { s.name = "\xE6\x9D\x8E\xE9\x9B\xB7 \xF0\x9F\x98\x80"; }),
       false},
      {"keys in another letter case, unknown members ignored",
       {.body = R"({"USER":{"Email":"ada@example.com","NAME":"Ada Lovelace","plan":"pro",)"
                R"("Plan_Expires_At":"2026-01-31T00:00:00Z","max_devices":5,"remaining_days":42,)"
                R"("effective_status":"active","active_sessions_count":2,"extra":[{}],)"
                R"("plan_details":{"NAME":"Pro Annual","speed_mbps":1000}},"error":"ignored"})"},
       kAda,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = statusWith(c.reply);
    EXPECT_EQ(r.out, kBanner + querying() + statusReport(c.shown, c.renewal));
    EXPECT_EQ(service_.requests().size(), 1u);
  }
}

TEST_F(Status, SynonymsGiveTheSameReport) {
  // Set once for all words, since the answer does not vary; an expired plan is used so that the
  // comparison takes in the renewal notice as well.
  service_.route("GET", "/api/user/profile",
                 {.body = profileBody({{"effective_status", R"("expired")"}})});
  putToken("tok-123");
  ProfileShown shown = kAda;
  shown.label = kInactiveMark + "EXPIRED";
  // Built once, before the loop: the output must not depend on which word was typed.
  const std::string expected = kBanner + querying() + statusReport(shown, true);
  // The mixed-case and upper-case forms show that the command word is matched without regard to
  // letter case.
  for (const char* word : {"status", "whoami", "profile", "WhoAmI", "PROFILE"}) {
    SCOPED_TRACE(word);
    service_.clearRequests();
    const RunResult r = runClean({word});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(service_.requestsTo("GET", "/api/user/profile").size(), 1u);
  }
}

}  // namespace
}  // namespace tovran::e2e
