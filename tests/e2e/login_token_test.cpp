// The access token of an accepted sign-in is kept only when the program
// can send it back: a token that could not stand in the Authorization
// header is reported as a failed sign-in and the session file that was
// there stays byte for byte; any other token is saved and sent as it came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

// A session file that some earlier login left.
const std::string kOldSession =
    "{\n  \"accessToken\": \"old-token\",\n  \"userEmail\": \"old@example.com\",\n"
    "  \"userName\": \"Old\",\n  \"plan\": \"basic\",\n  \"savedAt\": \"2025-03-01T08:35:09Z\"\n}";

const std::string kUnsendableToken =
    "\xE2\x9D\x8C Authentication Failed: the service's access token holds characters that "
    "cannot be sent back.\n";

// A sign-in answer with `tokenJson` (a JSON string, escapes and all) as its
// access token.
std::string answerWithToken(const std::string& tokenJson) {
  return R"({"user":{"name":"Ada","plan":"pro"},"tokens":{"accessToken":")" + tokenJson + "\"}}";
}

using LoginToken = E2eTest;

TEST_F(LoginToken, ATokenThatCannotBeSentBackIsNoSignIn) {
  struct Case {
    const char* what;
    std::string tokenJson;
  };
  const std::vector<Case> cases = {
      {"CR LF and a header of its own", R"(abc\r\nX-Injected: 1)"},
      {"LF alone", R"(abc\ndef)"},
      {"NUL", R"(abc\u0000def)"},
      {"DEL", R"(abc\u007fdef)"},
      {"ESC", R"(abc\u001b[31mdef)"},
      {"the last control before the space", R"(abc\u001fdef)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putSession(kOldSession);
    service_.clearRequests();
    service_.route("POST", "/api/auth/login", {.body = answerWithToken(c.tokenJson)});
    const RunResult r = runClean({"--email", "ada@example.com", "--pass", "pw", "login"});
    EXPECT_EQ(r.out, kBanner + authenticating(api()) + kUnsendableToken);
    EXPECT_EQ(service_.requests().size(), 1u);
    EXPECT_EQ(readFile(sessionPath()), kOldSession);
  }
}

TEST_F(LoginToken, TabsAndNonAsciiTokensAreSavedAndSentBack) {
  struct Case {
    const char* what;
    std::string tokenJson;
    std::string token;      // as sent back
    std::string savedJson;  // as the session file holds it
  };
  const std::vector<Case> cases = {
      {"TAB", R"(abc\tdef)", "abc\tdef", R"(abc\tdef)"},
      {"non-ASCII", R"(t\u00e9k-\u20ac)", "t\xC3\xA9k-\xE2\x82\xAC", "t\xC3\xA9k-\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putSession(kOldSession);
    service_.clearRequests();
    service_.route("POST", "/api/auth/login", {.body = answerWithToken(c.tokenJson)});
    const RunResult in = runClean({"--email", "ada@example.com", "--pass", "pw", "login"});
    EXPECT_EQ(in.out, kBanner + authenticating(api()) +
                          loginSuccessLines("Ada", "ada@example.com", "PRO", sessionPath()));
    EXPECT_TRUE(readFile(sessionPath())
                    .value_or("")
                    .starts_with("{\n  \"accessToken\": \"" + c.savedJson + "\",\n"))
        << readFile(sessionPath()).value_or("");

    // The saved token goes out as it came with the next request.
    service_.route("GET", "/api/user/profile", {.status = 401, .body = R"({"error":"expired"})"});
    run({"status"});
    const auto asked = service_.requestsTo("GET", "/api/user/profile");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer " + c.token);
  }
}

}  // namespace
}  // namespace tovran::e2e
