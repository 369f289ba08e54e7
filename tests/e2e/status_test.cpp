// The status report as a user sees it: which session files count as a
// sign-in, the profile request, the framed report with its labels and
// renewal notice, and the short answers when the service cannot be reached
// or does not recognise the token.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_text.hpp"
#include "fake_service.hpp"
#include "expect_clean_exit.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;

// U+1F6E1 U+FE0F (shield), U+2713 (check mark).
const std::string kNetworkStatus =
    "\xF0\x9F\x9B\xA1\xEF\xB8\x8F  NETWORK SECURITY SHIELD:\n"
    "   \xE2\x9C\x93 Fail-Closed Kill Switch: ARMED\n"
    "   \xE2\x9C\x93 DNS Leak Resolver:       ACTIVE (Zero-Log 10.13.0.1)\n"
    "   \xE2\x9C\x93 Virtual TUN/TAP Driver:  READY (linux)\n\n";

// U+26A0 U+FE0F (warning sign).
const std::string kNoSession =
    "\xE2\x9A\xA0\xEF\xB8\x8F  No active login session found on this device.\n"
    "Please sign in first: tovran-vpn login\n"
    "Or visit the web portal to register: " +
    kDashboardUrl + "\n\n" + kNetworkStatus;

const std::string kExpired =
    "\xE2\x9A\xA0\xEF\xB8\x8F Session token may be expired. Please re-authenticate: tovran-vpn "
    "login\n";

// U+1F449 (pointing hand).
const std::string kRenewal =
    "\xE2\x9A\xA0\xEF\xB8\x8F  Your plan is expired or inactive.\n"
    "\xF0\x9F\x91\x89 Please upgrade or renew your plan at: " +
    kDashboardUrl + "\n\n";

const std::string kGreen = "\xF0\x9F\x9F\xA2 ACTIVE";  // U+1F7E2
const std::string kRed = "\xF0\x9F\x94\xB4 ";          // U+1F534

// What the report shows, field by field.
struct Shown {
  std::string name = "Ada Lovelace";
  std::string email = "ada@example.com";
  std::string planName = "Pro Annual";
  std::string tier = "PRO";
  std::string label = kGreen;
  std::string expires = "2026-01-31T00:00:00Z";
  std::string days = "42";
  std::string devices = "5";
  std::string sessions = "2";
  std::string speed = "1000";
};

// The framed report: 68 hyphens above and below, values from the 24th
// code point on. U+1F464 U+1F4E6 U+1F4F6 U+23F3 U+1F4F1 U+26A1.
std::string report(const Shown& s) {
  const std::string rule(68, '-');
  std::string out = rule + "\n";
  out += "\xF0\x9F\x91\xA4 USER ACCOUNT:        " + s.name + " <" + s.email + ">\n";
  out += "\xF0\x9F\x93\xA6 SUBSCRIPTION PLAN:   " + s.planName + " (Tier: " + s.tier + ")\n";
  out += "\xF0\x9F\x93\xB6 SUBSCRIPTION STATUS: " + s.label + "\n";
  out += "\xE2\x8F\xB3 VALIDITY / EXPIRY:   " + s.expires + " (" + s.days + " days remaining)\n";
  out += "\xF0\x9F\x93\xB1 CONCURRENT DEVICES:  " + s.devices + " allowed (" + s.sessions +
         " active sessions)\n";
  out += "\xE2\x9A\xA1 BANDWIDTH SPEED:     Up to " + s.speed + " Mbps\n";
  return out + rule + "\n\n";
}

// A profile answer: the members of a full user, some replaced by other
// JSON text or left out (nullopt), in the original order; replacements of
// keys the user does not have are added at the end.
using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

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
  for (const auto& [key, value] : changes) {
    bool found = false;
    for (auto& member : members) {
      if (member.first == key) {
        member.second = value;
        found = true;
      }
    }
    if (!found) members.emplace_back(key, value);
  }
  std::string user;
  for (const auto& [key, value] : members) {
    if (!value) continue;
    if (!user.empty()) user += ',';
    user += "\"" + key + "\":" + *value;
  }
  return R"({"user":{)" + user + "}}";
}

class Status : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok()) << service_.error();
    ASSERT_FALSE(sandbox_.home().empty());
  }

  RunOptions options(const std::string& word = "status") const {
    RunOptions o;
    o.args = {word};
    o.env["TOVRANE_API_URL"] = service_.baseUrl();
    return o;
  }

  std::string querying() const {
    return "\xF0\x9F\x93\xA1 Querying profile and subscription status from " + service_.baseUrl() +
           "/user/profile ...\n\n";
  }

  std::string dir() const { return sandbox_.home() + "/.tovrane"; }
  std::string path() const { return dir() + "/session.json"; }

  void putSession(const std::string& text) const {
    fs::create_directories(dir());
    writeFile(path(), text);
  }

  // Runs status with a signed-in session and the profile answer given.
  RunResult statusWith(const Reply& reply) {
    putSession(R"({"accessToken":"tok-123"})");
    service_.clearRequests();
    service_.route("GET", "/api/user/profile", reply);
    return sandbox_.run(options());
  }

  FakeService service_;
  Sandbox sandbox_;
};

TEST_F(Status, WithoutASessionFileGivesGuidanceAndMakesNoRequest) {
  const RunResult r = sandbox_.run(options());
  expectCleanExit(r);
  EXPECT_EQ(r.out, kBanner + kNoSession);
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_FALSE(fs::exists(path()));
}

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
    const RunResult r = sandbox_.run(options());
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + kNoSession);
    EXPECT_EQ(readFile(path()), text) << "status changed the session file";
  }
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Status, SendsTheSavedTokenToTheProfileEndpoint) {
  service_.route("GET", "/api/user/profile", {.status = 401, .body = R"({"error":"expired"})"});
  struct Case {
    const char* what;
    std::string file;
    std::string bearer;
  };
  const std::vector<Case> cases = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putSession(c.file);
    service_.clearRequests();
    const RunResult r = sandbox_.run(options());
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + querying() + kExpired);
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/user/profile");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + c.bearer);
    EXPECT_EQ(requests[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(readFile(path()), c.file) << "status changed the session file";
  }
}

TEST_F(Status, UnreachableServiceEndsAfterTheFailureLine) {
  const ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  putSession(R"({"accessToken":"tok-123"})");
  RunOptions o;
  o.args = {"--api", closed.url("/api"), "status"};
  const RunResult r = sandbox_.run(o);
  expectCleanExit(r);
  const std::string head =
      kBanner + "\xF0\x9F\x93\xA1 Querying profile and subscription status from " +
      closed.url("/api") + "/user/profile ...\n\n" + "\xE2\x9D\x8C Failed to reach API: Get \"" +
      closed.url("/api/user/profile") + "\": ";
  ASSERT_TRUE(r.out.starts_with(head)) << r.out;
  const std::string cause = r.out.substr(head.size());
  EXPECT_GT(cause.size(), 1u) << "no cause given";
  // One line and nothing after it: no report, no network status block.
  EXPECT_EQ(cause.find('\n'), cause.size() - 1) << cause;
}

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
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + querying() + kExpired);
    EXPECT_EQ(readFile(path()), R"({"accessToken":"tok-123"})");
  }
}

TEST_F(Status, ReportShowsTheProfileWhateverTheStatusCode) {
  struct Case {
    const char* what;
    Reply reply;
    Shown shown;
    bool renewal;
  };
  const auto with = [](auto change) {
    Shown s;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"active plan", {.body = profileBody()}, Shown{}, false},
      {"500 with a full user", {.status = 500, .body = profileBody()}, Shown{}, false},
      {"404 with a full user", {.status = 404, .body = profileBody()}, Shown{}, false},
      {"expired flag does not matter while active",
       {.body = profileBody(
            {{"is_expired", "true"}, {"plan_status", R"("expired")"}, {"remaining_days", "-3"}})},
       with([](Shown& s) { s.days = "-3"; }),
       false},
      {"Active",
       {.body = profileBody({{"effective_status", R"("Active")"}})},
       with([](Shown& s) { s.label = kRed + "ACTIVE"; }),
       true},
      {"ACTIVE",
       {.body = profileBody({{"effective_status", R"("ACTIVE")"}})},
       with([](Shown& s) { s.label = kRed + "ACTIVE"; }),
       true},
      {"active with a trailing space",
       {.body = profileBody({{"effective_status", R"("active ")"}})},
       with([](Shown& s) { s.label = kRed + "ACTIVE "; }),
       true},
      {"expired",
       {.body = profileBody({{"effective_status", R"("expired")"}})},
       with([](Shown& s) { s.label = kRed + "EXPIRED"; }),
       true},
      {"non-ASCII status",
       {.body = profileBody({{"effective_status", R"("suspendu \u00e9t\u00e9")"}})},
       with([](Shown& s) { s.label = kRed + "SUSPENDU \xC3\x89T\xC3\x89"; }),
       true},
      {"empty status",
       {.body = profileBody({{"effective_status", R"("")"}})},
       with([](Shown& s) { s.label = kRed; }),
       true},
      {"missing status",
       {.body = profileBody({{"effective_status", std::nullopt}})},
       with([](Shown& s) { s.label = kRed; }),
       true},
      {"null status",
       {.body = profileBody({{"effective_status", "null"}})},
       with([](Shown& s) { s.label = kRed; }),
       true},
      {"missing plan_details",
       {.body = profileBody({{"plan_details", std::nullopt}})},
       with([](Shown& s) {
         s.planName = "";
         s.speed = "0";
       }),
       false},
      {"null plan_details; an unknown member is ignored whatever it holds",
       {.body = profileBody({{"plan_details", "null"}, {"x", R"({"price":"ignored"})"}})},
       with([](Shown& s) {
         s.planName = "";
         s.speed = "0";
       }),
       false},
      {"integer price, negative speed",
       {.body = profileBody({{"plan_details", R"({"name":"Lite","price":10,"speed_mbps":-1})"}})},
       with([](Shown& s) {
         s.planName = "Lite";
         s.speed = "-1";
       }),
       false},
      {"tier upper-cased, missing plan",
       {.body = profileBody({{"plan", std::nullopt}})},
       with([](Shown& s) { s.tier = ""; }),
       false},
      {"tier with non-ASCII letters",
       {.body = profileBody({{"plan", R"("\u00e9lite \u00df \u01c6")"}})},
       with([](Shown& s) { s.tier = "\xC3\x89LITE \xC3\x9F \xC7\x84"; }),
       false},
      {"expiry as free text",
       {.body = profileBody({{"plan_expires_at", R"("next Tuesday, maybe")"}})},
       with([](Shown& s) { s.expires = "next Tuesday, maybe"; }),
       false},
      {"expiry with an offset, not reformatted",
       {.body = profileBody({{"plan_expires_at", R"("2026-01-31T05:30:00.500+05:30")"}})},
       with([](Shown& s) { s.expires = "2026-01-31T05:30:00.500+05:30"; }),
       false},
      {"empty expiry, negative days",
       {.body = profileBody({{"plan_expires_at", R"("")"}, {"remaining_days", "-12"}})},
       with([](Shown& s) {
         s.expires = "";
         s.days = "-12";
       }),
       false},
      {"64-bit limits",
       {.body = profileBody({{"max_devices", "9223372036854775807"},
                             {"active_sessions_count", "-9223372036854775808"}})},
       with([](Shown& s) {
         s.devices = "9223372036854775807";
         s.sessions = "-9223372036854775808";
       }),
       false},
      {"missing name and numbers",
       {.body = profileBody({{"name", std::nullopt},
                             {"max_devices", std::nullopt},
                             {"remaining_days", "null"},
                             {"active_sessions_count", std::nullopt}})},
       with([](Shown& s) {
         s.name = "";
         s.devices = "0";
         s.days = "0";
         s.sessions = "0";
       }),
       false},
      {"wide characters are not padded",
       {.body = profileBody({{"name", R"("\u674e\u96f7 \ud83d\ude00")"}})},
       with([](Shown& s) { s.name = "\xE6\x9D\x8E\xE9\x9B\xB7 \xF0\x9F\x98\x80"; }),
       false},
      {"keys in another letter case, unknown members ignored",
       {.body = R"({"USER":{"Email":"ada@example.com","NAME":"Ada Lovelace","plan":"pro",)"
                R"("Plan_Expires_At":"2026-01-31T00:00:00Z","max_devices":5,"remaining_days":42,)"
                R"("effective_status":"active","active_sessions_count":2,"extra":[{}],)"
                R"("plan_details":{"NAME":"Pro Annual","speed_mbps":1000}},"error":"ignored"})"},
       Shown{},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = statusWith(c.reply);
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + querying() + report(c.shown) + (c.renewal ? kRenewal : "") +
                         kNetworkStatus);
    EXPECT_EQ(service_.requests().size(), 1u);
  }
}

TEST_F(Status, SynonymsGiveTheSameReport) {
  service_.route("GET", "/api/user/profile",
                 {.body = profileBody({{"effective_status", R"("expired")"}})});
  putSession(R"({"accessToken":"tok-123"})");
  Shown shown;
  shown.label = kRed + "EXPIRED";
  const std::string expected = kBanner + querying() + report(shown) + kRenewal + kNetworkStatus;
  for (const char* word : {"status", "whoami", "profile", "WhoAmI", "PROFILE"}) {
    SCOPED_TRACE(word);
    service_.clearRequests();
    const RunResult r = sandbox_.run(options(word));
    expectCleanExit(r);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(service_.requestsTo("GET", "/api/user/profile").size(), 1u);
  }
}

}  // namespace
}  // namespace tovran::e2e
