#include "http/url_origin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovran::http {
namespace {

// Spellings of one origin compare equal: letter case, the default port
// written or left out, an empty port, leading zeros, the forms of one IPv6
// address. User information and the path play no part.
TEST(UrlOrigin, SpellingsOfOneOriginCompareEqual) {
  struct Case {
    std::string url;
    Origin origin;
  };
  const Case cases[] = {
      {"https://h", {"https", "h", 443}},
      {"https://h:443/api", {"https", "h", 443}},
      {"HTTPS://H:443", {"https", "h", 443}},
      {"https://h:/x", {"https", "h", 443}},
      {"https://ada:pw@h/x?q#f", {"https", "h", 443}},
      {"http://Example.ORG", {"http", "example.org", 80}},
      {"http://example.org:0080", {"http", "example.org", 80}},
      {"http://h:8080", {"http", "h", 8080}},
      {"http://127.0.0.1:65535/", {"http", "127.0.0.1", 65535}},
      {"http://[::1]/", {"http", "[::1]", 80}},
      {"http://[0:0:0:0:0:0:0:1]:80/", {"http", "[::1]", 80}},
      {"http://[2001:DB8:0::7]/", {"http", "[2001:db8::7]", 80}},
      {"http://[::ffff:127.0.0.1]/", {"http", "[::ffff:127.0.0.1]", 80}},
  };
  for (const Case& c : cases) {
    const auto origin = originOf(c.url);
    ASSERT_TRUE(origin.ok()) << c.url << ": " << origin.error().cause;
    EXPECT_EQ(origin.value(), c.origin) << c.url;
  }
  // Different origins stay different.
  EXPECT_NE(originOf("http://h").value(), originOf("https://h").value());
  EXPECT_NE(originOf("https://h").value(), originOf("https://h:8443").value());
  EXPECT_NE(originOf("http://localhost").value(), originOf("http://127.0.0.1").value());
  EXPECT_NE(originOf("http://[::1]").value(), originOf("http://[::2]").value());
}

// What cannot be called, and how the failure names it.
TEST(UrlOrigin, UrlsThatCannotBeCalled) {
  using namespace std::string_literals;
  struct Case {
    std::string url;
    UrlFault fault;
    std::string cause;
  };
  const Case cases[] = {
      // No host: the first has no authority at all, the others an empty one.
      {"http:/127.0.0.1:8080/api", UrlFault::NoHost, "no Host in request URL"},
      {"http:///127.0.0.1:8080/api", UrlFault::NoHost, "no Host in request URL"},
      {"https://:443/api", UrlFault::NoHost, "no Host in request URL"},
      {"http://ada:pw@/api", UrlFault::NoHost, "no Host in request URL"},
      {"ftp://h/x", UrlFault::Scheme, "unsupported protocol scheme \"ftp\""},
      {"FILE:///etc/passwd", UrlFault::Scheme, "unsupported protocol scheme \"file\""},
      {"/user/profile", UrlFault::Scheme, "unsupported protocol scheme \"\""},
      {"//h/x", UrlFault::Scheme, "unsupported protocol scheme \"\""},
      {"localhost:8080/api", UrlFault::Scheme, "unsupported protocol scheme \"localhost\""},
      {"127.0.0.1:8080/api", UrlFault::Syntax, "no scheme, and a colon in the first path segment"},
      {"http://h:65536/", UrlFault::Syntax, "invalid port number"},
      {"http://h:99999999999999999999/", UrlFault::Syntax, "invalid port number"},
      {"http://h/a b", UrlFault::Syntax, "invalid character 0x20 in the path"},
      // A NUL anywhere is refused, also where a C-string lookup would stop.
      {"http://@[::\0@]"s, UrlFault::Syntax, "invalid character \"@\" in the user information"},
      {"http://[::1\0]/"s, UrlFault::Syntax, "invalid IPv6 address in the host"},
      {"http://h\0/"s, UrlFault::Syntax, "invalid character 0x00 in the host"},
  };
  for (const Case& c : cases) {
    const auto origin = originOf(c.url);
    ASSERT_FALSE(origin.ok()) << c.url;
    EXPECT_EQ(origin.error().fault, c.fault) << c.url;
    EXPECT_EQ(origin.error().cause, c.cause) << c.url;
  }
}

}  // namespace
}  // namespace tovran::http
