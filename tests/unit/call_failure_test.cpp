#include "http/call_failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovran::http {
namespace {

// The password is masked wherever the text of a URL holds user
// information, also in URLs that do not parse.
TEST(CallFailure, ThePasswordIsMasked) {
  struct Case {
    std::string url;
    std::string shown;
  };
  const Case cases[] = {
      {"http://ada:s3cret@h:8080/api", "http://ada:xxxxx@h:8080/api"},
      {"http://ada:@h/api", "http://ada:xxxxx@h/api"},
      {"http://ada:a:b@h/api", "http://ada:xxxxx@h/api"},
      {"http://ada:p@ss@h/api", "http://ada:xxxxx@h/api"},
      {"http://ada@h/api", "http://ada@h/api"},
      {"http://h/a:b@c", "http://h/a:b@c"},
      {"http://h/?u=a:b@c", "http://h/?u=a:b@c"},
      {"http://ada:pw@h/a\tb", "http://ada:xxxxx@h/a\\tb"},
      {"http:/ada:pw@h/api", "http:/ada:pw@h/api"},  // a path, no user information
      {"//ada:pw@h", "//ada:xxxxx@h"},
      {"/user/profile", "/user/profile"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownUrl(c.url), c.shown) << c.url;
  EXPECT_EQ(callFailed("Get", "http://a:pw@h/x", "boom").error, "Get \"http://a:xxxxx@h/x\": boom");
}

// The causes quote URLs (a proxy from the environment, in the HTTP
// client's words) that may not parse at all: each password is masked
// there, and text that quotes no URL with a password stays as it is.
TEST(CallFailure, PasswordsInACauseAreMasked) {
  struct Case {
    std::string cause;
    std::string shown;
  };
  const Case cases[] = {
      {"Unsupported proxy scheme for 'foo://pu:S3CR3T@127.0.0.1:1'",
       "Unsupported proxy scheme for 'foo://pu:xxxxx@127.0.0.1:1'"},
      {"Unsupported proxy syntax in 'http://pu:S3CR3T@[::1'",
       "Unsupported proxy syntax in 'http://pu:xxxxx@[::1'"},
      // No scheme: the quoted value is read as an authority.
      {"Unsupported proxy syntax in 'pu:S3CR3T@[::1'",
       "Unsupported proxy syntax in 'pu:xxxxx@[::1'"},
      // White space, a quote or "@" in the password: the quote that
      // closes the value, and the last "@", end it.
      {"Unsupported proxy syntax in 'http://pu:S3 CR3T@h:99999'",
       "Unsupported proxy syntax in 'http://pu:xxxxx@h:99999'"},
      {"Unsupported proxy syntax in 'http://pu:S3'CR3T@h:99999'",
       "Unsupported proxy syntax in 'http://pu:xxxxx@h:99999'"},
      {"Unsupported proxy syntax in \"http://pu:S3@CR3T@[::1\"",
       "Unsupported proxy syntax in \"http://pu:xxxxx@[::1\""},
      // Unquoted URLs end at white space; several in one text.
      {"redirect to http://a:S3@h/x refused, and socks5h://b:CR3T@[::1]:1 too",
       "redirect to http://a:xxxxx@h/x refused, and socks5h://b:xxxxx@[::1]:1 too"},
      {"http://a:S3@h", "http://a:xxxxx@h"},
      // Nothing to mask.
      {"Could not resolve proxy: pu", "Could not resolve proxy: pu"},
      {"invalid character \"@\" in the user information",
       "invalid character \"@\" in the user information"},
      {"SSL_CERT_FILE names \"/tmp/a:b@c\", which is not a regular file",
       "SSL_CERT_FILE names \"/tmp/a:b@c\", which is not a regular file"},
      {"Failed to connect to h port 1: 'http://h/a:b@c' ://",
       "Failed to connect to h port 1: 'http://h/a:b@c' ://"},
      {"already masked: http://a:xxxxx@h", "already masked: http://a:xxxxx@h"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(redactPasswordsIn(c.cause), c.shown) << c.cause;
  EXPECT_EQ(
      callFailed("Get", "http://a:pw@h/x", "Unsupported proxy scheme for 'foo://p:S3@h'").error,
      "Get \"http://a:xxxxx@h/x\": Unsupported proxy scheme for 'foo://p:xxxxx@h'");
}

// A time-out names the call's own total, not what was left for the last
// request.
TEST(CallFailure, TimeOutsNameTheTotal) {
  EXPECT_EQ(timeoutCause("Operation timed out after 7655 milliseconds with 40 out of 155 bytes "
                         "received",
                         8000),
            "Operation timed out after 8000 milliseconds with 40 out of 155 bytes received");
  EXPECT_EQ(timeoutCause("Connection timed out after 1 milliseconds", 10000),
            "Connection timed out after 10000 milliseconds");
  EXPECT_EQ(timeoutCause("Resolving timed out after 12 milliseconds", 8000),
            "Resolving timed out after 8000 milliseconds");
  EXPECT_EQ(timeoutCause("Timeout was reached", 8000), "Timeout was reached");
  EXPECT_EQ(timeoutCause("Operation timed out after soon", 8000), "Operation timed out after soon");
}

}  // namespace
}  // namespace tovran::http
