#include "http/redirect_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovran::http {
namespace {

Url urlOf(const std::string& text) {
  const Result<const CurlApi*> api = loadCurl();
  EXPECT_TRUE(api.ok()) << api.error();
  return std::move(Url::parse(*api.value(), text).value());
}

// The first hop of a call to `url`, and the rules of that call.
Hop firstHop(const std::string& url, Method method = Method::Get) {
  return Hop{urlOf(url), method, true};
}
RedirectRules rulesFor(const std::string& url, bool keepToOrigin = false) {
  return RedirectRules{urlOf(url).origin(),
                       keepToOrigin ? RedirectRule::KeepToOrigin : RedirectRule::AnyOrigin};
}

TEST(RedirectPolicy, WhatCountsAsARedirect) {
  for (const long status : {300L, 301L, 302L, 303L, 307L, 308L, 399L}) {
    EXPECT_TRUE(isRedirect(status, "/x")) << status;
  }
  EXPECT_FALSE(isRedirect(304, "/x"));
  EXPECT_FALSE(isRedirect(200, "/x"));
  EXPECT_FALSE(isRedirect(400, "/x"));
  EXPECT_FALSE(isRedirect(302, ""));
  EXPECT_FALSE(isRedirect(302, " \t"));
}

// Where a Location leads from https://a.example/api/v1/servers: resolved
// by libcurl on the URL that answered (dot segments, scheme-relative,
// query), written as libcurl writes it, and whether the token goes along
// (same origin only, whatever the spelling).
TEST(RedirectPolicy, LocationsResolveAgainstTheUrlThatAnswered) {
  const std::string from = "https://a.example/api/v1/servers?page=2";
  struct Case {
    std::string location;
    std::string url;
    bool withToken;
  };
  const Case cases[] = {
      {"/moved", "https://a.example/moved", true},
      {"moved", "https://a.example/api/v1/moved", true},
      {"../moved", "https://a.example/api/moved", true},
      {"./../../../../moved/./here/..", "https://a.example/moved/", true},
      {"/a/b/../c/./d", "https://a.example/a/c/d", true},
      {"?page=3", "https://a.example/api/v1/servers?page=3", true},
      {"//b.example/x", "https://b.example/x", false},
      {"//A.EXAMPLE:443/x", "https://A.EXAMPLE:443/x", true},
      {"//a.example:80/x", "https://a.example:80/x", false},
      {"HTTPS://a.example:443/x", "https://a.example:443/x", true},
      {"https://a.example:8443/x", "https://a.example:8443/x", false},
      {"https://user:pw@a.example/x", "https://user:pw@a.example/x", true},
      {"https://[::1]/x", "https://[::1]/x", false},
  };
  for (const Case& c : cases) {
    const Result<Hop> next = followRedirect(firstHop(from), 302, c.location, rulesFor(from));
    ASSERT_TRUE(next.ok()) << c.location << ": " << next.error();
    EXPECT_EQ(next->url.text(), c.url) << c.location;
    EXPECT_EQ(next->withToken, c.withToken) << c.location;
  }
}

// The spellings of one IPv6 address are one origin.
TEST(RedirectPolicy, IpLiteralSpellingsAreOneOrigin) {
  const std::string from = "http://[::1]:8080/api";
  for (const std::string location :
       {"http://[0:0:0:0:0:0:0:1]:8080/x", "http://[0::1]:8080/x", "HTTP://[::0001]:8080/x"}) {
    const Result<Hop> next = followRedirect(firstHop(from), 307, location, rulesFor(from, true));
    ASSERT_TRUE(next.ok()) << location << ": " << next.error();
    EXPECT_TRUE(next->withToken) << location;
  }
  const Result<Hop> other =
      followRedirect(firstHop(from), 307, "http://[::2]:8080/x", rulesFor(from, true));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "redirect to http://[::2]:8080/x refused: it leaves the origin");
}

// A POST turns into a GET without its body through 301, 302 and 303 only.
TEST(RedirectPolicy, MethodAfterEachStatus) {
  const std::string from = "http://h/api/auth/login";
  for (const long status : {301L, 302L, 303L, 307L, 308L}) {
    const bool keeps = status == 307 || status == 308;
    const Result<Hop> post =
        followRedirect(firstHop(from, Method::Post), status, "/again", rulesFor(from));
    ASSERT_TRUE(post.ok()) << status;
    EXPECT_EQ(post->method, keeps ? Method::Post : Method::Get) << status;
    const Result<Hop> get = followRedirect(firstHop(from), status, "/again", rulesFor(from));
    ASSERT_TRUE(get.ok()) << status;
    EXPECT_EQ(get->method, Method::Get) << status;
  }
}

// Redirects that are refused, and the cause each one gives. The URL in a
// cause is the resolved one, its password masked and its control bytes
// escaped.
TEST(RedirectPolicy, RefusedRedirects) {
  struct Case {
    std::string from;
    bool keepToOrigin;
    std::string location;
    std::string cause;
  };
  const Case cases[] = {
      {"https://h/api", false, "http://h/api", "redirect to http://h/api refused: it leaves HTTPS"},
      {"https://h/api", false, "ftp://h/", "redirect to ftp://h/ refused: it leaves HTTPS"},
      {"https://h/api", false, "http://u:secret@h/",
       "redirect to http://u:xxxxx@h/ refused: it leaves HTTPS"},
      {"http://h/api", false, "ftp://h/", "Protocol \"ftp\" not supported"},
      {"http://h/api", false, "file:///etc/passwd", "Protocol \"file\" not supported"},
      // libcurl reads these two as the host x; the program does not.
      {"http://h/api", false, "http:///x", "redirect to http://x/ refused: it names no host"},
      {"http://h/api", false, "http:/x", "redirect to http://x/ refused: it names no host"},
      {"http://h/api", false, "///x", "redirect to http://x/ refused: it names no host"},
      {"http://h/api", false, "http://:80/x", "redirect to http://:80/x refused: it names no host"},
      {"http://h/api", false, "http://[bad/",
       "redirect to http://[bad/ refused: its URL does not parse"},
      {"http://h/api", false, "/a\r\nX-Evil: 1",
       "redirect to /a\\r\\nX-Evil: 1 refused: its URL does not parse"},
      {"http://h/api", false, "/a b", "redirect to /a b refused: its URL does not parse"},
      {"http://h/api", false, "http://h:70000/",
       "redirect to http://h:70000/ refused: its URL does not parse"},
      // Login's rule: scheme, host and port all stay.
      {"http://h/api", true, "https://h/api",
       "redirect to https://h/api refused: it leaves the origin"},
      {"http://h/api", true, "http://h:8080/api",
       "redirect to http://h:8080/api refused: it leaves the origin"},
      {"http://h/api", true, "http://g/api",
       "redirect to http://g/api refused: it leaves the origin"},
      {"http://h/api", true, "file:///etc/passwd",
       "redirect to file:///etc/passwd refused: it leaves the origin"},
      {"https://h/api", true, "http://h:443/api",
       "redirect to http://h:443/api refused: it leaves HTTPS"},
  };
  for (const Case& c : cases) {
    const Result<Hop> next =
        followRedirect(firstHop(c.from), 302, c.location, rulesFor(c.from, c.keepToOrigin));
    ASSERT_FALSE(next.ok()) << c.from << " -> " << c.location;
    EXPECT_EQ(next.error(), c.cause) << c.from << " -> " << c.location;
  }
  // Login's own origin, spelled otherwise, is followed.
  for (const std::string location : {"/again", "HTTP://H:80/again", "http://h:/again"}) {
    EXPECT_TRUE(
        followRedirect(firstHop("http://h/api"), 307, location, rulesFor("http://h/api", true))
            .ok())
        << location;
  }
}

// A chain of hops through the policy: once at https, no hop leaves it,
// wherever in the chain the downgrade comes and whatever the first URL's
// scheme.
TEST(RedirectPolicy, ADowngradeIsRefusedAtEveryPositionOfAChain) {
  struct Chain {
    std::vector<std::string> urls;  // the first URL, then each Location
    std::size_t refusedAt;          // index of the refused Location; 0: none
  };
  const Chain chains[] = {
      {{"http://a/", "http://b/", "https://c/", "https://d/"}, 0},
      {{"https://a/", "http://b/"}, 1},
      {{"http://a/", "https://b/", "http://c/"}, 2},
      {{"http://a/", "http://b/", "https://c/", "https://d/", "http://e/"}, 4},
      {{"https://a/", "https://b/", "https://c/", "//d/", "http://e/"}, 4},
      {{"http://a/", "https://b/", "/same/host", "HTTP://b/"}, 3},
  };
  for (const Chain& chain : chains) {
    const RedirectRules rules = rulesFor(chain.urls[0]);
    Hop hop = firstHop(chain.urls[0]);
    std::size_t refused = 0;
    for (std::size_t i = 1; i < chain.urls.size(); ++i) {
      Result<Hop> next = followRedirect(hop, 302, chain.urls[i], rules);
      if (!next) {
        EXPECT_TRUE(next.error().ends_with("refused: it leaves HTTPS")) << next.error();
        refused = i;
        break;
      }
      hop = std::move(next.value());
    }
    EXPECT_EQ(refused, chain.refusedAt) << chain.urls[0] << " ... " << chain.urls.back();
  }
}

}  // namespace
}  // namespace tovran::http
