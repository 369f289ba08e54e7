/*
 * Judges whether a text is a well-formed URI reference, absolute or relative, and returns the text
 * of the first fault found, or nullopt when there is none. uriSyntaxError cuts the fragment and
 * the query off the end, then the scheme and the authority off the front, and checks what is left
 * as the path. The free-form parts share checkChars and differ only in the extra characters they
 * allow. Nothing is decoded or kept.
 */
#include "account_service/uri_syntax.hpp"

#include <arpa/inet.h>

#include "common/escapes.hpp"

namespace tovran::account_service {

namespace {

// Plain ASCII ranges, unlike the <cctype> functions, do not depend on the locale and take a
// negative char. A byte above 127 matches none of these tests, so unencoded UTF-8 is refused.
bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// Checks that `part` is made of unreserved characters, percent-encoded
// octets, sub-delimiters and the characters in `extra`.
std::optional<std::string> checkChars(std::string_view part, std::string_view extra,
                                      std::string_view partName) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '%') {
      // Both digits must lie inside `part`: for "%4", i + 2 is 2 and the size is 2, so it is
      // refused before part[i + 2] is read.
      if (i + 2 >= part.size() || !isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2])) {
        return "a percent sign without two hexadecimal digits in the " + std::string(partName);
      }
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
    return "invalid character " + escapes::describeByte(c) + " in the " + std::string(partName);
  }
  return std::nullopt;
}

// IP-literal = "[" ( IPv6address / IPvFuture ) "]", without the brackets.
std::optional<std::string> checkIpLiteral(std::string_view inside) {
  if (!inside.empty() && (inside[0] == 'v' || inside[0] == 'V')) {
    // IPvFuture = "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    std::size_t i = 1;
    while (i < inside.size() && isHexDigit(inside[i])) ++i;
    // Needs a hex digit, the dot and something after it: "v.a", "v1" and "v1." all stop here,
    // while "v1.a" goes on.
    if (i == 1 || i >= inside.size() || inside[i] != '.' || i + 1 == inside.size()) {
      return std::string("invalid IP literal in the host");
    }
    for (++i; i < inside.size(); ++i) {
      const char c = inside[i];
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
        return std::string("invalid IP literal in the host");
      }
    }
    return std::nullopt;
  }
  in6_addr address{};
  const std::string text(inside);
  // A zone, as in "fe80::1%eth0", is refused here whatever inet_pton makes of it.
  if (text.find('%') != std::string::npos || inet_pton(AF_INET6, text.c_str(), &address) != 1) {
    return std::string("invalid IPv6 address in the host");
  }
  return std::nullopt;
}

// authority = [ userinfo "@" ] host [ ":" port ]
std::optional<std::string> checkAuthority(std::string_view authority) {
  // The first "@" ends the user information; a second one is then refused as part of the host or
  // port.
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    if (auto e = checkChars(authority.substr(0, at), ":", "user information")) return e;
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::string("an IP literal without \"]\"");
    if (auto e = checkIpLiteral(authority.substr(1, close - 1))) return e;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':')
        return "invalid character " + escapes::describeByte(after[0]) + " after the host";
      port = after.substr(1);
    }
  } else {
    // An IPv6 address without brackets fails through this split: "::1" gives an empty host and the
    // port ":1", whose colon is no digit. An empty host passes.
    const std::size_t colon = authority.find(':');
    if (auto e = checkChars(authority.substr(0, colon), "", "host")) return e;
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  // An empty port, as in "host:", passes, and the number's size is not judged.
  for (const char c : port) {
    if (!isDigit(c)) return "invalid character " + escapes::describeByte(c) + " in the port";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> uriSyntaxError(std::string_view uri) {
  // The fragment and the query end the reference; each may hold "/" and
  // "?" besides the characters of a path segment.
  const std::size_t hash = uri.find('#');
  // The fragment goes first because it may hold a "?": in "a#b?c" there is no query.
  if (hash != std::string_view::npos) {
    if (auto e = checkChars(uri.substr(hash + 1), ":@/?", "fragment")) return e;
    uri = uri.substr(0, hash);
  }
  const std::size_t question = uri.find('?');
  if (question != std::string_view::npos) {
    if (auto e = checkChars(uri.substr(question + 1), ":@/?", "query")) return e;
    uri = uri.substr(0, question);
  }

  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
  const std::size_t firstSlash = uri.find('/');
  // Only a colon before the first slash can end a scheme, so "a/b:c" is a relative path and the
  // port's colon in "//h:80" is left to checkAuthority.
  const std::size_t colon = uri.substr(0, firstSlash).find(':');
  if (colon != std::string_view::npos) {
    const std::string_view scheme = uri.substr(0, colon);
    bool isScheme = !scheme.empty() && isAlpha(scheme[0]);
    for (const char c : scheme) {
      isScheme = isScheme && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
    }
    if (!isScheme) {
      // A relative reference whose first path segment holds a colon would
      // read as a scheme: RFC 3986 does not allow one.
      return std::string("no scheme, and a colon in the first path segment");
    }
    uri.remove_prefix(colon + 1);
  }

  std::string_view path = uri;
  if (uri.starts_with("//")) {
    const std::size_t pathStart = uri.find('/', 2);
    const std::string_view authority = uri.substr(2, pathStart - 2);
    if (auto e = checkAuthority(authority)) return e;
    path = pathStart == std::string_view::npos ? std::string_view() : uri.substr(pathStart);
  }
  return checkChars(path, ":@/", "path");
}

}  // namespace tovran::account_service
