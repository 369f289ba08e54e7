// Signing in and out as a user does it: credentials from flags, from piped
// input or typed at a terminal with the echo off, the request the service
// receives, every way the service can turn a login down, and logout
// removing the session file. Bytes of the saved file itself are checked in
// session_file_test.cpp.
#include "expected/login.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "run_conditions.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;

// Distinctive, so that finding it anywhere in the output is a leak.
const std::string kPassword = "Zq9-pw-Lk2";

// The plan is lower case here and "PRO" on screen, while the session file keeps "pro". The tests
// that use this answer check both spellings, so changing the plan means changing the expectations
// too.
const std::string kLoginBody =
    R"({"user":{"id":"u-1","name":"Ada Lovelace","role":"user","plan":"pro"},)"
    R"("tokens":{"accessToken":"tok-123"}})";

// A session file that some earlier login left.
const std::string kOldSession =
    "{\n  \"accessToken\": \"old-token\",\n  \"userEmail\": \"old@example.com\",\n"
    "  \"userName\": \"Old\",\n  \"plan\": \"basic\",\n  \"savedAt\": \"2025-03-01T08:35:09Z\"\n}";

// The member lines of a saved session before savedAt.
std::string sessionHead(const std::string& token, const std::string& email, const std::string& name,
                        const std::string& plan) {
  // Stops right after the opening quote of savedAt, because the time differs from run to run;
  // callers compare with starts_with. The arguments go in as they are, so a value that JSON
  // escapes must be passed already escaped.
  return "{\n  \"accessToken\": \"" + token + "\",\n  \"userEmail\": \"" + email +
         "\",\n  \"userName\": \"" + name + "\",\n  \"plan\": \"" + plan + "\",\n  \"savedAt\": \"";
}

// Shared by the Login and Logout suites below, which are two names for this one class. The helpers
// work on the sandbox and the fake service of the running test.
class LoginBase : public E2eTest {
 protected:
  // The e2e:: is needed: inside the class the plain name finds this member, which takes no
  // argument, and hides the free function.
  std::string authenticating() const { return e2e::authenticating(api()); }
  std::string dir() const { return sessionDir(); }
  std::string path() const { return sessionPath(); }
  // Gives a test a known file to start from, so it can tell a session that was replaced from one
  // that was left alone.
  void putOldSession() const { putSession(kOldSession); }

  // Runs login with `flags` before the command word and `input` on
  // standard input (nullopt: the null device), and checks what every login
  // run must pass: a clean end, and the password nowhere in the output.
  RunResult runLogin(const std::vector<std::string>& flags,
                     const std::optional<std::string>& input) const {
    std::vector<std::string> args = flags;
    args.push_back("login");
    RunOptions o = options(args);
    // An empty string is not the same as nullopt: it gives the program a pipe that ends at once,
    // and the null device must then be switched off explicitly.
    if (input) {
      o.stdinData = *input;
      o.stdinFromDevNull = false;
    }
    const RunResult r = sandbox_.run(o);
    expectCleanExit(r);
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
    return r;
  }
};

using Login = LoginBase;
using Logout = LoginBase;

TEST_F(Login, ByFlagsPostsTheCredentialsAndSavesTheSession) {
  service_.route("POST", "/api/auth/login", {.body = kLoginBody});
  const RunResult r = runClean(
      {"--api", service_.baseUrl(), "--email", "ada@example.com", "--pass", kPassword, "login"});
  // No prompt: the command's output starts with the empty line.
  EXPECT_EQ(r.out, kBanner + authenticating() +
                       loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", path()));

  const auto requests = service_.requests();
  // Fatal on purpose, since requests[0] is read next and would be out of bounds if nothing had
  // arrived.
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& q = requests[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.target, "/api/auth/login");
  EXPECT_EQ(q.header("Content-Type"), "application/json");
  EXPECT_EQ(q.header("Authorization"), std::nullopt);
  // Compared as text rather than as parsed JSON, so the order of the members and the lack of white
  // space count as well.
  EXPECT_EQ(q.body, R"({"email":"ada@example.com","password":")" + kPassword + "\"}");
  // A missing file reads as "" here, which fails the comparison instead of reading an empty
  // optional.
  EXPECT_TRUE(readFile(path()).value_or("").starts_with(
      sessionHead("tok-123", "ada@example.com", "Ada Lovelace", "pro")));
  EXPECT_EQ(r.out.find(kPassword), std::string::npos);
}

TEST_F(Login, CredentialsComeFromFlagsOrFromInputLines) {
  service_.route("POST", "/api/auth/login", {.body = kLoginBody});
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    std::string input;
    std::string prompts;    // printed before the "Authenticating" line
    std::string email;      // as shown in the subscriber line
    std::string emailJson;  // as sent and saved
    std::string passwordJson;
  };
  // 5000 + 12 = 5012 bytes, long for one read yet far below the 65536 bytes a prompt accepts.
  const std::string longEmail = std::string(5000, 'e') + "@example.com";
  // Typed lines lose the white space at both ends, flag values keep theirs: " p w " from --pass is
  // sent with its spaces. The literal is split after \xA0 because a hex escape takes in every hex
  // digit that follows, and the "a" of the address would become part of it.
  const std::vector<Case> cases = {
      {"flag values are sent untouched",
       {"--email", " ada@example.com ", "--pass", " p w "},
       "",
       "",
       " ada@example.com ",
       " ada@example.com ",
       " p w "},
      {"only --email: only the password prompt",
       {"--email", "ada@example.com"},
       "  " + kPassword + "\t\n",
       kPasswordPrompt,
       "ada@example.com",
       "ada@example.com",
       kPassword},
      {"only --pass: only the e-mail prompt",
       {"--pass", kPassword},
       " ada@example.com \n",
       kEmailPrompt,
       "ada@example.com",
       "ada@example.com",
       kPassword},
      {"empty flag values count as not given",
       {"--email=", "--pass="},
       "ada@example.com\n" + kPassword + "\n",
       kEmailPrompt + kPasswordPrompt,
       "ada@example.com",
       "ada@example.com",
       kPassword},
      {"both lines in one write, white space trimmed",
       {},
       "  ada@example.com \t\r\n  " + kPassword + "  \r\n",
       kEmailPrompt + kPasswordPrompt,
       "ada@example.com",
       "ada@example.com",
       kPassword},
      {"Unicode white space trimmed, inner spaces kept",
       {},
       "\xC2\xA0"
       "a b@example.com\xE3\x80\x80\n\xE2\x80\x83"
       "p w\xC2\x85\xE2\x80\xA8\n",
       kEmailPrompt + kPasswordPrompt,
       "a b@example.com",
       "a b@example.com",
       "p w"},
      {"last line without a line feed",
       {},
       "ada@example.com\n" + kPassword,
       kEmailPrompt + kPasswordPrompt,
       "ada@example.com",
       "ada@example.com",
       kPassword},
      {"lines after the second are left alone",
       {},
       "ada@example.com\n" + kPassword + "\nmore\nand more\n",
       kEmailPrompt + kPasswordPrompt,
       "ada@example.com",
       "ada@example.com",
       kPassword},
      {"a line longer than one buffer fill",
       {},
       longEmail + "\n" + kPassword + "\n",
       kEmailPrompt + kPasswordPrompt,
       longEmail,
       longEmail,
       kPassword},
      {"escapes in the request body",
       {"--email", "<ada>&\"co\"@example.com", "--pass", "\\\t\x01"},
       "",
       "",
       "<ada>&\"co\"@example.com",
       R"(\u003cada\u003e\u0026\"co\"@example.com)",
       R"(\\\t\u0001)"},
      {"typed text that is not UTF-8",
       {},
       "ada\xFF@example.com\n" + kPassword + "\n",
       kEmailPrompt + kPasswordPrompt,
       "ada\xFF@example.com",
       R"(ada\ufffd@example.com)",
       kPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.clearRequests();
    // Removes what the case before saved, so the file checked below can only come from this run,
    // and login has to make the directory again.
    fs::remove_all(dir());
    // An empty input in this table means the null device. The difference between that and an empty
    // pipe is tested in EmptyCredentialsAreRefusedWithoutARequest.
    const RunResult r =
        runLogin(c.flags, c.input.empty() ? std::nullopt : std::optional<std::string>(c.input));
    // With piped input no line feed follows the password prompt; the terminal tests below expect
    // one, which the program prints in place of the Enter key that was not echoed.
    EXPECT_EQ(r.out, kBanner + c.prompts + authenticating() +
                         loginSuccessLines("Ada Lovelace", c.email, "PRO", path()));
    const auto requests = service_.requestsTo("POST", "/api/auth/login");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body,
              "{\"email\":\"" + c.emailJson + "\",\"password\":\"" + c.passwordJson + "\"}");
    EXPECT_TRUE(readFile(path()).value_or("").starts_with(
        sessionHead("tok-123", c.emailJson, "Ada Lovelace", "pro")));
  }
}

TEST_F(Login, EmptyCredentialsAreRefusedWithoutARequest) {
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    std::optional<std::string> input;  // nullopt: the null device
    std::string out;                   // after the banner
  };
  // An empty e-mail address does not stop the dialogue. The password is still asked for, and the
  // refusal comes after both prompts.
  const std::string bothPrompts = kEmailPrompt + kPasswordPrompt + kEmptyCredentials;
  // In "input ends after the e-mail" the unfinished line still counts as the address; it is the
  // password prompt that meets the end of input. A credential given by flag drops its own prompt
  // but does not prevent the refusal.
  const std::vector<Case> cases = {
      {"input is the null device", {}, std::nullopt, bothPrompts},
      {"input is an empty pipe", {}, "", bothPrompts},
      {"e-mail of spaces only", {}, "   \t\n" + kPassword + "\n", bothPrompts},
      {"empty password line", {}, "ada@example.com\n\n", bothPrompts},
      {"password of white space only", {}, "ada@example.com\n \xC2\xA0 \n", bothPrompts},
      {"input ends after the e-mail", {}, "ada@example.com", bothPrompts},
      {"only --email and no input",
       {"--email", "ada@example.com"},
       std::nullopt,
       kPasswordPrompt + kEmptyCredentials},
      {"only --pass and no input",
       {"--pass", kPassword},
       std::nullopt,
       kEmailPrompt + kEmptyCredentials},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = runLogin(c.flags, c.input);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_FALSE(fs::exists(path()));
  }
  // Checked once after the loop: requests are not cleared between cases, so one sent by any of
  // them would still be here.
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Login, SuccessfulAnswersAreSavedAndShown) {
  struct Case {
    const char* what;
    std::string body;
    // What is shown and what is saved are separate fields because the plan differs between them:
    // "basic" in the file, "BASIC" on the screen.
    std::string name, tier;             // shown
    std::string token, nameJson, plan;  // saved
  };
  const std::vector<Case> cases = {
      {"no user: empty name and plan", R"({"tokens":{"accessToken":"t-0"}})", "", "", "t-0", "",
       ""},
      {"nulls count as missing", R"({"user":null,"tokens":{"accessToken":"t-0"},"error":null})", "",
       "", "t-0", "", ""},
      {"plan upper-cased for display only",
       R"({"user":{"name":"Ada","plan":"pro-\u00e9lite \u00df \u01c6 \ufb01"},)"
       R"("tokens":{"accessToken":"t-3"}})",
       "Ada", "PRO-\xC3\x89LITE \xC3\x9F \xC7\x84 \xEF\xAC\x81", "t-3", "Ada",
       "pro-\xC3\xA9lite \xC3\x9F \xC7\x86 \xEF\xAC\x81"},
      {"keys in other letter case, unknown members ignored",
       R"({"USER":{"Name":"Ada","PLAN":"basic","extra":[1,2]},"Tokens":{"ACCESSTOKEN":"t-1"},"x":{}})",
       "Ada", "BASIC", "t-1", "Ada", "basic"},
      {"an error text in a 200 answer that decodes is no failure",
       R"({"user":{"name":"Ada","plan":"pro"},"tokens":{"accessToken":"t-2"},"error":"ignored"})",
       "Ada", "PRO", "t-2", "Ada", "pro"},
      {"white space around the value", " \n\t" + kLoginBody + "\r\n ", "Ada Lovelace", "PRO",
       "tok-123", "Ada Lovelace", "pro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With an old file in place, a login that reported success without saving would leave
    // "old-token" there and fail the check of the file.
    putOldSession();
    service_.route("POST", "/api/auth/login", {.body = c.body});
    const RunResult r = runLogin({"--email", "ada@example.com", "--pass", kPassword}, std::nullopt);
    EXPECT_EQ(r.out, kBanner + authenticating() +
                         loginSuccessLines(c.name, "ada@example.com", c.tier, path()));
    // Prints the file on failure, since starts_with alone gives just true or false.
    EXPECT_TRUE(readFile(path()).value_or("").starts_with(
        sessionHead(c.token, "ada@example.com", c.nameJson, c.plan)))
        << readFile(path()).value_or("");
  }
}

TEST_F(Login, RefusedLoginsPrintTheServicesReasonAndKeepTheOldSession) {
  struct Case {
    const char* what;
    Reply reply;
    // The text expected after the failure prefix, without the line feed the program adds.
    std::string message;
  };
  const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>\n";
  // The reason is the first that is not empty of error, message and the whole body as received. A
  // 200 answer is a refusal too when it does not decode: with "error":42 the message "M-text" is
  // still used, but a numeric token leaves neither text, so the body is shown.
  const std::vector<Case> cases = {
      {"401 with an error",
       {.status = 401, .body = R"({"error":"Invalid credentials"})"},
       "Invalid credentials"},
      {"401 with a message",
       {.status = 401, .body = R"({"message":"Try again later"})"},
       "Try again later"},
      {"401 with both",
       {.status = 401, .body = R"({"error":"E-text","message":"M-text"})"},
       "E-text"},
      {"empty error falls back to the message",
       {.status = 403, .body = R"({"error":"","message":"M-text"})"},
       "M-text"},
      {"error key in upper case", {.status = 401, .body = R"({"ERROR":"upper"})"}, "upper"},
      {"numeric error: decoding fails, message still filled",
       {.status = 401, .body = R"({"error":42,"message":"M-text"})"},
       "M-text"},
      {"numeric error in a 200 answer",
       {.status = 200, .body = R"({"error":42,"message":"M-text","tokens":{"accessToken":"t"}})"},
       "M-text"},
      {"502 with HTML: the whole body",
       {.status = 502, .body = html, .contentType = "text/html"},
       html},
      {"200 that is not JSON", {.status = 200, .body = "OK", .contentType = "text/plain"}, "OK"},
      {"200 with an empty body", {.status = 200, .body = ""}, ""},
      {"200 with trailing garbage", {.status = 200, .body = kLoginBody + " x"}, kLoginBody + " x"},
      {"200 whose token is a number",
       {.status = 200, .body = R"({"user":{"name":"Ada"},"tokens":{"accessToken":7}})"},
       R"({"user":{"name":"Ada"},"tokens":{"accessToken":7}})"},
      {"201 with a decodable answer: only 200 counts",
       {.status = 201, .body = kLoginBody},
       kLoginBody},
      {"500 with an empty object", {.status = 500, .body = "{}"}, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putOldSession();
    service_.clearRequests();
    service_.route("POST", "/api/auth/login", c.reply);
    const RunResult r = runLogin({"--email", "ada@example.com", "--pass", kPassword}, std::nullopt);
    // The line feed is added even when the message already ends in one, so the HTML case ends in
    // two. An empty body leaves the prefix alone on its line.
    EXPECT_EQ(r.out, kBanner + authenticating() + kAuthFailed + c.message + "\n");
    // Exactly one: a refusal, even a 502, is not tried again.
    EXPECT_EQ(service_.requests().size(), 1u);
    // Compared whole, including savedAt, so a file rewritten with the same members but a new time
    // would also fail.
    EXPECT_EQ(readFile(path()), kOldSession);
  }
}

// A prompt's answer is taken up to 65536 bytes before its line feed; a
// longer one ends the login there: no further prompt, nothing sent, the
// session untouched.
TEST_F(Login, PromptAnswersPastTheLineLimitEndTheLogin) {
  service_.route("POST", "/api/auth/login", {.body = kLoginBody});
  // The two sizes stand on either side of the limit: 65536 bytes are accepted, 65537 are not.
  const std::string atLimit(65536, 'a');
  const std::string pastLimit(65537, 'a');
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    std::string input;
    std::string prompts;
    bool sent;
    // Left empty by the refused cases, which never read it.
    std::string email{};  // sent: the e-mail address
  };
  // The last case is one space plus 65536 letters: 65537 bytes, refused although trimming would
  // have brought it back to the limit. Where the e-mail address is too long, the expected prompts
  // stop at the first one, which shows that the password was not asked for.
  const std::vector<Case> cases = {
      {"e-mail of 65536 bytes",
       {},
       atLimit + "\n" + kPassword + "\n",
       kEmailPrompt + kPasswordPrompt,
       true,
       atLimit},
      {"password of 65536 bytes, the last line without a line end",
       {"--email", "ada@example.com"},
       atLimit,
       kPasswordPrompt,
       true,
       "ada@example.com"},
      {"e-mail of 65537 bytes: no password prompt",
       {},
       pastLimit + "\n" + kPassword + "\n",
       kEmailPrompt,
       false},
      {"password of 65537 bytes",
       {},
       "ada@example.com\n" + pastLimit + "\n",
       kEmailPrompt + kPasswordPrompt,
       false},
      {"65537 bytes without a line end", {"--pass", kPassword}, pastLimit, kEmailPrompt, false},
      {"white space counts before it is trimmed",
       {},
       " " + atLimit + "\n" + kPassword + "\n",
       kEmailPrompt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putOldSession();
    service_.clearRequests();
    const RunResult r = runLogin(c.flags, c.input);
    if (c.sent) {
      // Compared whole, shown clipped: the output holds 64 KiB of "a".
      const std::string expected = kBanner + c.prompts + authenticating() +
                                   loginSuccessLines("Ada Lovelace", c.email, "PRO", path());
      // The subtraction is clamped so that a short output cannot wrap below zero: 1000 bytes give
      // a tail from 600, 100 bytes give one from 0.
      EXPECT_TRUE(r.out == expected)
          << r.out.substr(0, 400) << " ... "
          << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 400));
      EXPECT_EQ(service_.requests().size(), 1u);
      EXPECT_TRUE(readFile(path()).value_or("").starts_with(
          sessionHead("tok-123", c.email, "Ada Lovelace", "pro")));
    } else {
      // No "Authenticating" line is expected, because the login ends while input is still being
      // read.
      EXPECT_EQ(r.out, kBanner + c.prompts + kInputTooLong);
      EXPECT_TRUE(service_.requests().empty());
      EXPECT_EQ(readFile(path()), kOldSession);
    }
  }
}

// Input that never ends a line (/dev/zero) at either prompt ends the login
// at the line limit, in little memory: the run gets 64 MiB of address
// space. The sanitizers reserve far more address space than that; there
// the sanitizer's own cap on a single allocation stands in for the limit.
TEST_F(Login, EndlessInputAtEitherPromptEndsTheLoginInLittleMemory) {
  struct Case {
    const char* what;
    // Holds the command word as well, since these runs do not go through runLogin, which would add
    // it.
    std::vector<std::string> args;
    std::string prompts;
  };
  const std::vector<Case> cases = {
      {"e-mail prompt", {"login"}, kEmailPrompt},
      {"password prompt", {"--email", "ada@example.com", "login"}, kPasswordPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putOldSession();
    RunOptions o = options(c.args);
    if (kSanitized) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      // Adds to the caller's options instead of replacing them. The colon is the separator and
      // goes in only when there is something before it: "a=1" becomes
      // "a=1:max_allocation_size_mb=64", while an unset or empty variable gives just the new
      // option.
      o.env["ASAN_OPTIONS"] =
          (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
          "max_allocation_size_mb=64";
    }
    // The redirection replaces the shell's own standard input, which the program then inherits.
    // ulimit -v counts in KiB, so 65536 is 64 MiB; a line gathered without bound would run out of
    // memory instead of ending with the message expected below.
    o = throughShell(o, kSanitized ? "exec </dev/zero" : "exec </dev/zero && ulimit -v 65536");
    const RunResult r = sandbox_.run(o);
    expectCleanExit(r);
    EXPECT_EQ(r.out, kBanner + c.prompts + kInputTooLong);
    EXPECT_EQ(readFile(path()), kOldSession);
  }
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Login, UnreachableServiceIsAConnectionFailure) {
  const ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  putOldSession();
  const RunResult r =
      runClean({"--api", closed.url(), "--email", "ada@example.com", "--pass", kPassword, "login"});
  // Calls the free function with the closed port's address; the fixture's own authenticating()
  // would name the fake service.
  const std::string head =
      kBanner + e2e::authenticating(closed.url()) + loginNoResponse(closed.url());
  // Must be fatal: substr below throws if the output is shorter than head.
  ASSERT_TRUE(r.out.starts_with(head)) << r.out;
  const std::string cause = r.out.substr(head.size());
  // The cause includes its line feed, so more than one byte means there is some text. The next
  // check needs this one: for an empty cause, size() - 1 wraps to npos, which equals what find
  // returns, and it would pass.
  EXPECT_GT(cause.size(), 1u) << "no cause given";
  EXPECT_EQ(cause.find('\n'), cause.size() - 1) << "more than one line: " << cause;
  EXPECT_EQ(r.out.find(kPassword), std::string::npos);
  EXPECT_EQ(readFile(path()), kOldSession);
}

// Types the e-mail address at a terminal and waits for the password prompt
// with the echo off.
Process startAtTerminal(const Sandbox& sandbox, const RunOptions& o) {
  // Uses EXPECT throughout because the fatal ASSERT macros cannot be used in a function that
  // returns a value. Callers must check HasFailure() before they go on with the process.
  Process p = sandbox.start(o);
  EXPECT_TRUE(p.started()) << p.spawnError();
  EXPECT_TRUE(p.readStdoutUntil(kEmailPrompt, 5000)) << p.stdoutSoFar();
  EXPECT_EQ(p.terminalEcho(), true);
  EXPECT_TRUE(p.writeStdin("ada@example.com\n"));
  EXPECT_TRUE(p.readStdoutUntil(kPasswordPrompt, 5000)) << p.stdoutSoFar();
  // The prompt may be readable before the echo is off. Typing the password in that gap would show
  // it on the terminal and make the tests fail at random.
  EXPECT_TRUE(p.waitForTerminalEcho(false, 5000)) << "echo still on at the password prompt";
  return p;
}

// Also when the caller started login with SIGINT and SIGQUIT ignored (as
// a shell starts a background job): they stay ignored at the password
// prompt instead of ending login.
TEST_F(Login, PasswordTypedAtATerminalIsNotEchoed) {
  service_.route("POST", "/api/auth/login", {.body = kLoginBody});
  struct Case {
    const char* what;
    bool interruptsIgnored;
  };
  const std::vector<Case> cases = {
      {"interrupts as usual", false},
      {"SIGINT and SIGQUIT ignored by the caller, then sent", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    RunOptions o = options({"login"});
    if (c.interruptsIgnored) {
      o.program = "/bin/sh";
      // Inserted in front, so the program's path becomes $0 and the original arguments become $@.
      // Ignored signals stay ignored across exec, and exec keeps the process id, so the signals
      // sent below reach the program and not a shell around it.
      o.args.insert(o.args.begin(), {"-c", "trap '' INT QUIT; exec \"$0\" \"$@\"", binaryPath()});
    }
    o.stdinIsTerminal = true;
    Process p = startAtTerminal(sandbox_, o);
    // Stops here if the program never reached the silent prompt; nothing typed from now on would
    // mean anything.
    ASSERT_FALSE(HasFailure());
    // Sent before the password is typed, so a program that did not ignore them would die without
    // answering, and the checks of the exit and the output would fail.
    if (c.interruptsIgnored) {
      p.signal(SIGINT);
      p.signal(SIGQUIT);
    }
    ASSERT_TRUE(p.writeStdin(kPassword + "\n"));
    const RunResult r = p.wait(20000);
    expectCleanExit(r);
    EXPECT_EQ(p.terminalEcho(), true) << "echo left off";
    // The program ends the silent line itself.
    EXPECT_EQ(r.out, kBanner + kEmailPrompt + kPasswordPrompt + "\n" + authenticating() +
                         loginSuccessLines("Ada Lovelace", "ada@example.com", "PRO", path()));
    // Shows that the terminal's echo is really being captured; without it, the absence of the
    // password on the next line would prove nothing.
    EXPECT_NE(p.terminalOutput().find("ada@example.com"), std::string::npos) << p.terminalOutput();
    EXPECT_EQ(p.terminalOutput().find(kPassword), std::string::npos) << p.terminalOutput();
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
    const auto requests = service_.requests();
    // Requests pile up over the loop, so the first case expects 1 and the second 2, and back() is
    // the one just sent.
    ASSERT_EQ(requests.size(), i + 1);
    EXPECT_EQ(requests.back().body,
              R"({"email":"ada@example.com","password":")" + kPassword + "\"}");
  }
}

TEST_F(Login, EndOfInputAtThePasswordPromptRestoresEchoAndRefuses) {
  RunOptions o = options({"login"});
  o.stdinIsTerminal = true;
  Process p = startAtTerminal(sandbox_, o);
  ASSERT_FALSE(HasFailure());
  // The terminal turns this byte into an end of input only while it still handles whole lines, so
  // the prompt has to switch off the echo and leave line mode on.
  ASSERT_TRUE(p.writeStdin("\x04"));  // Ctrl+D on an empty line
  const RunResult r = p.wait(5000);
  expectCleanExit(r);
  EXPECT_EQ(p.terminalEcho(), true) << "echo left off";
  // The line feed after the prompt is printed even though no password came, so the refusal starts
  // on its own line.
  EXPECT_EQ(r.out, kBanner + kEmailPrompt + kPasswordPrompt + "\n" + kEmptyCredentials);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Login, InterruptAtThePasswordPromptEndsByTheSignalWithEchoBackOn) {
  struct Case {
    const char* what;
    int sig;
    bool typed;  // Ctrl+C typed at the terminal rather than sent with kill
  };
  const std::vector<Case> cases = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"Ctrl+C", SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o = options({"login"});
    o.stdinIsTerminal = true;
    Process p = startAtTerminal(sandbox_, o);
    ASSERT_FALSE(HasFailure());
    if (c.typed) {
      // The terminal itself turns this byte into SIGINT for its foreground processes, so this case
      // also needs the prompt to leave signal keys on.
      ASSERT_TRUE(p.writeStdin("\x03"));
    } else {
      p.signal(c.sig);
    }
    const RunResult r = p.wait(5000);
    ASSERT_FALSE(r.timedOut);
    // The process must die of the signal itself, after putting the echo back; catching it and
    // exiting with a code such as 130 would leave termSignal at 0.
    EXPECT_EQ(r.termSignal, c.sig);
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_EQ(p.terminalEcho(), true) << "echo left off";
    // Unlike the end of input, an interrupt prints nothing further, not even the line feed.
    EXPECT_EQ(r.out, kBanner + kEmailPrompt + kPasswordPrompt);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(Logout, RemovesWhatStandsAtTheSessionPathOrSaysWhatStays) {
  struct Case {
    const char* what;
    // At most one is set in a case; with none set, nothing stands at the path.
    bool fileWanted, emptyDirWanted, fullDirWanted;
  };
  const std::vector<Case> cases = {
      {"a session file", true, false, false},
      {"nothing", false, false, false},
      {"an empty directory named session.json", false, true, false},
      {"a directory with something in it", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(dir());
    // Clears whatever the case before left, with its contents, so that the order of the cases does
    // not matter.
    fs::remove_all(path());
    if (c.fileWanted) writeFile(path(), kOldSession);
    if (c.emptyDirWanted) fs::create_directory(path());
    if (c.fullDirWanted) fs::create_directories(path() + "/kept");
    const RunResult r = runClean({"logout"});
    // An empty directory is removed like a file, and a path with nothing at it counts as logged
    // out. A directory with contents is never emptied: logout names the path and the reason
    // instead.
    EXPECT_EQ(r.out, kBanner + (c.fullDirWanted
                                    ? kNotCleared + "remove " + path() + ": directory not empty\n"
                                    : kLoggedOut));
    EXPECT_EQ(fs::exists(path()), c.fullDirWanted);
    // Logout takes away the session path alone; the directory that holds it stays.
    EXPECT_TRUE(fs::is_directory(dir()));
  }
  EXPECT_TRUE(service_.requests().empty());
}

// Logout where the session file cannot be removed: the line says why, and
// the file stays as it was.
void expectLogoutKeepsTheSession(const Sandbox& sandbox, const RunOptions& o,
                                 const std::string& path, const std::string& cause) {
  // The caller must have put kOldSession at the path first, as the last check compares the file
  // with it.
  const RunResult r = sandbox.run(o);
  expectCleanExit(r);
  EXPECT_EQ(r.out, kBanner + kNotCleared + "remove " + path + ": " + cause + "\n");
  EXPECT_EQ(readFile(path), kOldSession);
}

TEST_F(Logout, ReadOnlySessionDirectoryIsReportedAndTheSessionKept) {
  putOldSession();
  // Lets a user other than the owner pass through home, so that the session directory's own mode
  // is what stops the removal.
  ASSERT_EQ(::chmod(sandbox_.home().c_str(), 0755), 0);
  // Removing a file needs write permission on its directory, not on the file, so the directory is
  // the one made read-only.
  ASSERT_EQ(::chmod(dir().c_str(), 0555), 0);
  std::string why;
  const std::optional<RunOptions> o =
      withPermissionsEnforced(options({"logout"}), sandbox_.home(), why);
  // The superuser is not held back by permission bits. Where they cannot be made to count, the
  // test is skipped, as logout would simply succeed.
  if (!o) GTEST_SKIP() << why;
  expectLogoutKeepsTheSession(sandbox_, *o, path(), "permission denied");
  ::chmod(dir().c_str(), 0700);
}

TEST_F(Logout, ReadOnlyMountIsReportedAndTheSessionKept) {
  putOldSession();
  // Has to follow putOldSession(), since nothing can be written below the directory once the mount
  // is in place.
  const Mount readOnly = Mount::readOnlyBind(dir());
  if (!readOnly.ok()) GTEST_SKIP() << readOnly.why();
  expectLogoutKeepsTheSession(sandbox_, options({"logout"}), path(), "read-only file system");
}

TEST_F(Logout, MakesTheSessionDirectoryWhenMissing) {
  const RunResult r = runClean({"logout"});
  EXPECT_EQ(r.out, kBanner + kLoggedOut);
  // The mask can only be read by setting it, so it is set to 0 for a moment and put back on the
  // next line.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The program inherits the mask, which takes bits away from 0700: a mask of 022 leaves 0700, one
  // of 0277 leaves 0500.
  EXPECT_EQ(modeOf(dir()), static_cast<int>(0700 & ~mask));
  EXPECT_TRUE(fs::is_empty(dir()));

  // Blocked by a file where the directory belongs: same line, file kept.
  fs::remove_all(dir());
  writeFile(dir(), "a file");
  // With a file in the directory's place there can be no session below it, so logout reports
  // success and leaves the file alone.
  const RunResult blocked = runClean({"logout"});
  EXPECT_EQ(blocked.out, kBanner + kLoggedOut);
  EXPECT_EQ(readFile(dir()), "a file");
}

TEST_F(Logout, SignsOutALoggedInUser) {
  service_.route("POST", "/api/auth/login", {.body = kLoginBody});
  ASSERT_EQ(run({"--email", "ada@example.com", "--pass", kPassword, "login"}).exitStatus, 0);
  ASSERT_TRUE(fs::exists(path()));
  runClean({"logout"});
  EXPECT_FALSE(fs::exists(path()));
  // Drops the login's own request, so that the list checked below can hold only what status sends.
  service_.clearRequests();
  const RunResult status = runClean({"status"});
  EXPECT_TRUE(service_.requests().empty()) << "status asked the service without a session";
}

}  // namespace
}  // namespace tovran::e2e
