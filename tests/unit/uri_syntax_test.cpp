#include "http/uri_syntax.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovran::http {
namespace {

TEST(UriSyntax, ReferencesThatParse) {
  for (const std::string uri : {
           "https://api.example.org/api/auth/login",
           "http://127.0.0.1:8080/api/servers",
           "HTTP://EXAMPLE.org",
           "http://ada:s%20cret@example.org:443/a/b;c=d?q=1&r=/x?#frag/?",
           "http://[::1]:8080/api",
           "http://[2001:db8::7]/",
           "http://[v1.fe80::a+en1]/",
           "http://example.org:/empty-port",
           "http://example.org",
           "file:///etc/passwd",
           "file:/etc/passwd",
           "ftp://127.0.0.1:21/api",
           "localhost:8080/api",  // a scheme "localhost" and a path
           "/user/profile",       // a relative reference: no scheme to call
           "api/user/profile",
           "//example.org/servers",
           "",
       }) {
    EXPECT_EQ(uriSyntaxError(uri), std::nullopt) << uri;
  }
}

TEST(UriSyntax, ReferencesThatDoNotParse) {
  struct Case {
    std::string uri;
    std::string error;
  };
  const Case cases[] = {
      // No scheme, so the colon would fall in the first path segment.
      {"127.0.0.1:8080/api/auth/login", "no scheme, and a colon in the first path segment"},
      {"1http://example.org/", "no scheme, and a colon in the first path segment"},
      {":8080/api", "no scheme, and a colon in the first path segment"},
      {"http://127.0.0.1 x/api", "invalid character 0x20 in the host"},
      {"http://example.org/a\tb", "invalid character 0x09 in the path"},
      {"http://example.org/a\r\nX-Evil: 1", "invalid character 0x0D in the path"},
      {"http://example.org/caf\xc3\xa9", "invalid character 0xC3 in the path"},
      {"http://example.org/<x>", "invalid character \"<\" in the path"},
      {"http://example.org/a?b c", "invalid character 0x20 in the query"},
      {"http://example.org/a#b#c", "invalid character \"#\" in the fragment"},
      {"http://example.org/%zz", "a percent sign without two hexadecimal digits in the path"},
      {"http://example.org/%4", "a percent sign without two hexadecimal digits in the path"},
      {"http://example.org:80x/", "invalid character \"x\" in the port"},
      {"http://a@b@example.org/", "invalid character \"@\" in the user information"},
      {"http://ex{ample.org/", "invalid character \"{\" in the host"},
      {"http://[bad/", "an IP literal without \"]\""},
      {"http://[::1/", "an IP literal without \"]\""},
      {"http://[::g]/", "invalid IPv6 address in the host"},
      {"http://[fe80::1%25eth0]/", "invalid IPv6 address in the host"},
      {"http://[v1.]/", "invalid IP literal in the host"},
      {"http://[::1]x/", "invalid character \"x\" after the host"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uriSyntaxError(c.uri), c.error) << c.uri;
  }
}

// NUL and other bytes outside RFC 3986's sets are refused in every part,
// also inside an IP literal, where a lookup that stops at a NUL would
// take "[::" followed by anything for "[::]".
TEST(UriSyntax, BytesOutsideTheSetsAreRefusedInEveryPart) {
  using namespace std::string_literals;
  struct Case {
    std::string uri;
    std::string error;
  };
  const Case cases[] = {
      {"ht\0tp://h/"s, "no scheme, and a colon in the first path segment"},
      {"http://a\0b:pw@h/"s, "invalid character 0x00 in the user information"},
      {"http://ada:p\x7fw@h/"s, "invalid character 0x7F in the user information"},
      {"http://h\0st/"s, "invalid character 0x00 in the host"},
      {"http://h\xffst/"s, "invalid character 0xFF in the host"},
      {"http://[::1\0]/"s, "invalid IPv6 address in the host"},
      {"http://[::\0]/"s, "invalid IPv6 address in the host"},
      {"http://[::1 ]/"s, "invalid IPv6 address in the host"},
      {"http://[\0::1]/"s, "invalid IPv6 address in the host"},
      {"http://[v1.a\0]/"s, "invalid IP literal in the host"},
      {"http://[v1.a^]/"s, "invalid IP literal in the host"},
      {"http://[::1]\0/"s, "invalid character 0x00 after the host"},
      {"http://h:8\0/"s, "invalid character 0x00 in the port"},
      {"http://h/a\0b"s, "invalid character 0x00 in the path"},
      {"http://h/a|b"s, "invalid character \"|\" in the path"},
      {"http://h/a?b\0"s, "invalid character 0x00 in the query"},
      {"http://h/a?b`"s, "invalid character \"`\" in the query"},
      {"http://h/a#\0"s, "invalid character 0x00 in the fragment"},
      {"http://h/a#\\"s, "invalid character \"\\\" in the fragment"},
      // The "@" that ends the user information is the last one, so the
      // bracket before it is user information too.
      {"http://@[::\0@]"s, "invalid character \"@\" in the user information"},
      {"http://[::\0@]"s, "invalid character \"[\" in the user information"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uriSyntaxError(c.uri), c.error) << c.uri;
  }
}

// RFC 3986, 5.4: the normal and abnormal examples against its base.
TEST(UriSyntax, ReferencesResolveAgainstABase) {
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    std::string reference;
    std::string resolved;
  };
  const Case cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"http:g", "http:g"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveReference(base, c.reference), c.resolved) << c.reference;
  }
  // A base with an authority and an empty path.
  EXPECT_EQ(resolveReference("http://h", "x"), "http://h/x");
  EXPECT_EQ(resolveReference("http://h?q", "?r"), "http://h?r");
}

// The split keeps user information, host and port apart, the last "@"
// ending the user information and the brackets of an IP literal holding
// its colons; what follows an IP literal up to a colon stays in the host
// (for the checker to refuse).
TEST(UriSyntax, AuthoritySplits) {
  struct Case {
    std::string authority;
    std::optional<std::string> userinfo;
    std::string host;
    std::optional<std::string> port;
  };
  const Case cases[] = {
      {"h", std::nullopt, "h", std::nullopt},
      {"h:8080", std::nullopt, "h", "8080"},
      {"h:", std::nullopt, "h", ""},
      {"ada:pw@h:1", "ada:pw", "h", "1"},
      {"a@b@h", "a@b", "h", std::nullopt},
      {"[::1]:443", std::nullopt, "[::1]", "443"},
      {"[::1]", std::nullopt, "[::1]", std::nullopt},
      {"u@[::1]", "u", "[::1]", std::nullopt},
      {"[::1]x:80", std::nullopt, "[::1]x", "80"},
      {"[::1", std::nullopt, "[::1", std::nullopt},
      {"u:p@ss@[::1]:", "u:p@ss", "[::1]", ""},
      {std::string("@[::\0@]", 7), "@[::" + std::string(1, '\0'), "]", std::nullopt},
      {"", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const Authority a = splitAuthority(c.authority);
    EXPECT_EQ(a.userinfo ? std::optional<std::string>(*a.userinfo) : std::nullopt, c.userinfo)
        << c.authority;
    EXPECT_EQ(a.host, c.host) << c.authority;
    EXPECT_EQ(a.port ? std::optional<std::string>(*a.port) : std::nullopt, c.port) << c.authority;
  }
}

}  // namespace
}  // namespace tovran::http
