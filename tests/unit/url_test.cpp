#include "http/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovran::http {
namespace {

const CurlApi& curl() {
  const Result<const CurlApi*> api = loadCurl();
  EXPECT_TRUE(api.ok()) << api.error();
  return *api.value();
}

Result<Url, UrlRefusal> parse(std::string_view text) {
  return Url::parse(curl(), text);
}

// Spellings of one origin compare equal: letter case, the default port
// written or left out, an empty port, leading zeros, the forms of one IPv6
// address. User information and the path play no part.
TEST(Url, SpellingsOfOneOriginCompareEqual) {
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
      // The host libcurl connects to: its percent-escapes decoded.
      {"http://%68%2E%45xample/", {"http", "h.example", 80}},
  };
  for (const Case& c : cases) {
    const auto url = parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url << ": " << url.error().cause;
    EXPECT_EQ(url.value().origin(), c.origin) << c.url;
  }
  // Different origins stay different.
  const auto originOf = [](std::string_view text) { return parse(text).value().origin(); };
  EXPECT_NE(originOf("http://h"), originOf("https://h"));
  EXPECT_NE(originOf("https://h"), originOf("https://h:8443"));
  EXPECT_NE(originOf("http://localhost"), originOf("http://127.0.0.1"));
  EXPECT_NE(originOf("http://[::1]"), originOf("http://[::2]"));
}

// What cannot be called, and how the failure names it: the program's own
// refusals (a byte no URL may hold, no host after the scheme) and
// libcurl's reading.
TEST(Url, UrlsThatCannotBeCalled) {
  using namespace std::string_literals;
  struct Case {
    std::string url;
    UrlFault fault;
    std::string cause;
  };
  const Case cases[] = {
      // No host: libcurl reads the first two as the host 127.0.0.1; the
      // others have an empty authority.
      {"http:/127.0.0.1:8080/api", UrlFault::NoHost, "no Host in request URL"},
      {"http:///127.0.0.1:8080/api", UrlFault::NoHost, "no Host in request URL"},
      {"https://:443/api", UrlFault::NoHost, "no Host in request URL"},
      {"http://ada:pw@/api", UrlFault::NoHost, "no Host in request URL"},
      {"ftp://h/x", UrlFault::Scheme, "unsupported protocol scheme \"ftp\""},
      {"FILE:///etc/passwd", UrlFault::Scheme, "unsupported protocol scheme \"file\""},
      {"gopher://h/x", UrlFault::Scheme, "unsupported protocol scheme \"gopher\""},
      // Without a scheme, whatever stands before the first colon.
      {"/user/profile", UrlFault::Syntax, "Bad scheme"},
      {"localhost:8080/api", UrlFault::Syntax, "Unsupported number of slashes following scheme"},
      {"127.0.0.1:8080/api", UrlFault::Syntax, "Unsupported number of slashes following scheme"},
      {"http://h:65536/", UrlFault::Syntax,
       "Port number was not a decimal number between 0 and 65535"},
      {"http://h:99999999999999999999/", UrlFault::Syntax,
       "Port number was not a decimal number between 0 and 65535"},
      {"http://[::1/", UrlFault::Syntax, "Bad IPv6 address"},
      // Bytes that no part of a URL may hold, refused before libcurl sees
      // the text: a NUL would end it there.
      {"http://h/a b", UrlFault::Syntax, "invalid character 0x20 in the URL"},
      {"http://h/a\tb", UrlFault::Syntax, "invalid character 0x09 in the URL"},
      {"http://h/\"", UrlFault::Syntax, "invalid character \"\"\" in the URL"},
      {"http://h/caf\xc3\xa9", UrlFault::Syntax, "invalid character 0xC3 in the URL"},
      {"http://h/%zz", UrlFault::Syntax,
       "a percent sign without two hexadecimal digits in the URL"},
      {"http://h/%4", UrlFault::Syntax, "a percent sign without two hexadecimal digits in the URL"},
      {"http://@[::\0@]"s, UrlFault::Syntax, "invalid character 0x00 in the URL"},
      {"http://h\0.example/"s, UrlFault::Syntax, "invalid character 0x00 in the URL"},
      // libcurl decodes a host's percent-escapes; what they decode to
      // must be a host name too.
      {"http://h%87.example/", UrlFault::Syntax, "invalid character 0x87 in the host"},
      {"http://h%25.example/", UrlFault::Syntax, "invalid character \"%\" in the host"},
      // ... and read back, libcurl's writing must name the same host: a
      // number written with escapes is a name once decoded, an address
      // once written.
      {"http://h:655@3%35/", UrlFault::Syntax,
       "the host decodes to \"35\", which reads as another host"},
      {"http://%31%32%37.1/api", UrlFault::Syntax,
       "the host decodes to \"127.1\", which reads as another host"},
  };
  for (const Case& c : cases) {
    const auto url = parse(c.url);
    ASSERT_FALSE(url.ok()) << c.url;
    EXPECT_EQ(url.error().fault, c.fault) << c.url;
    EXPECT_EQ(url.error().cause, c.cause) << c.url;
  }
}

}  // namespace
}  // namespace tovran::http
