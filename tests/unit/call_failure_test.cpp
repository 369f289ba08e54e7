#include "account_service/call_failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovran::account_service {
namespace {

// The password is masked wherever the one URL parser finds user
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
}  // namespace tovran::account_service
