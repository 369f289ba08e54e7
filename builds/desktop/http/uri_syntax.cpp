#include "http/uri_syntax.hpp"

#include <arpa/inet.h>

#include "common/escapes.hpp"

namespace tovran::http {

namespace {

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
  // IPv6address: hexadecimal digits, colons and the dots of an IPv4 tail,
  // nothing else (no zone, no NUL that would end the text early for
  // inet_pton); then the address itself.
  for (const char c : inside) {
    if (!isHexDigit(c) && c != ':' && c != '.')
      return std::string("invalid IPv6 address in the host");
  }
  in6_addr address{};
  const std::string text(inside);
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) {
    return std::string("invalid IPv6 address in the host");
  }
  return std::nullopt;
}

// authority = [ userinfo "@" ] host [ ":" port ], read from the one split.
std::optional<std::string> checkAuthority(std::string_view text) {
  const Authority authority = splitAuthority(text);
  if (authority.userinfo) {
    if (auto e = checkChars(*authority.userinfo, ":", "user information")) return e;
  }
  const std::string_view host = authority.host;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::string("an IP literal without \"]\"");
    if (auto e = checkIpLiteral(host.substr(1, close - 1))) return e;
    if (close + 1 < host.size()) {
      return "invalid character " + escapes::describeByte(host[close + 1]) + " after the host";
    }
  } else if (auto e = checkChars(host, "", "host")) {
    return e;
  }
  for (const char c : authority.port.value_or(std::string_view())) {
    if (!isDigit(c)) return "invalid character " + escapes::describeByte(c) + " in the port";
  }
  return std::nullopt;
}

}  // namespace

UriParts splitUriReference(std::string_view uri) {
  UriParts parts;
  // RFC 3986, appendix B: the fragment and the query end the reference;
  // a scheme is what stands before the first ":" ahead of any "/", "?"
  // or "#"; "//" opens the authority, which runs to the next "/".
  const std::size_t hash = uri.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  const std::size_t question = uri.find('?');
  if (question != std::string_view::npos) {
    parts.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  const std::size_t colon = uri.substr(0, uri.find('/')).find(':');
  if (colon != std::string_view::npos) {
    parts.scheme = uri.substr(0, colon);
    uri.remove_prefix(colon + 1);
  }
  if (uri.starts_with("//")) {
    const std::size_t pathStart = uri.find('/', 2);
    parts.authority = uri.substr(2, pathStart - 2);
    uri = pathStart == std::string_view::npos ? std::string_view() : uri.substr(pathStart);
  }
  parts.path = uri;
  return parts;
}

Authority splitAuthority(std::string_view authority) {
  Authority out;
  // A valid authority holds at most one "@"; of any other the last one
  // ends the user information, so that all of it counts as such (and a
  // password holding "@" is masked whole).
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    out.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  // The port follows the first ":" after an IP literal's "]" (its colons
  // are the address's), else the first ":". An IP literal without "]"
  // has no port: it is all host.
  std::size_t portColon = std::string_view::npos;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos) portColon = authority.find(':', close);
  } else {
    portColon = authority.find(':');
  }
  out.host = authority.substr(0, portColon);
  if (portColon != std::string_view::npos) out.port = authority.substr(portColon + 1);
  return out;
}

std::optional<std::string> uriSyntaxError(std::string_view uri) {
  const UriParts parts = splitUriReference(uri);
  if (parts.fragment) {
    if (auto e = checkChars(*parts.fragment, ":@/?", "fragment")) return e;
  }
  if (parts.query) {
    if (auto e = checkChars(*parts.query, ":@/?", "query")) return e;
  }
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
  if (parts.scheme) {
    const std::string_view scheme = *parts.scheme;
    bool isScheme = !scheme.empty() && isAlpha(scheme[0]);
    for (const char c : scheme) {
      isScheme = isScheme && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
    }
    if (!isScheme) {
      // A relative reference whose first path segment holds a colon would
      // read as a scheme: RFC 3986 does not allow one.
      return std::string("no scheme, and a colon in the first path segment");
    }
  }
  if (parts.authority) {
    if (auto e = checkAuthority(*parts.authority)) return e;
  }
  return checkChars(parts.path, ":@/", "path");
}

namespace {

// RFC 3986, 5.2.4: the path without its "." and ".." segments.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);  // "./" goes; "/./" leaves its last "/"
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      const std::size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const std::size_t next = in.find('/', 1);
      out.append(in.substr(0, next));
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

// RFC 3986, 5.2.3: the reference's path on top of the base's.
std::string mergePaths(const UriParts& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

}  // namespace

std::string resolveReference(std::string_view base, std::string_view reference) {
  const UriParts b = splitUriReference(base);
  const UriParts r = splitUriReference(reference);
  // RFC 3986, 5.2.2, strictly: a reference with a scheme stands alone.
  std::optional<std::string_view> scheme = r.scheme ? r.scheme : b.scheme;
  std::optional<std::string_view> authority;
  std::optional<std::string_view> query;
  std::string path;
  if (r.scheme || r.authority) {
    authority = r.authority;
    path = removeDotSegments(r.path);
    query = r.query;
  } else {
    authority = b.authority;
    if (r.path.empty()) {
      path = std::string(b.path);
      query = r.query ? r.query : b.query;
    } else {
      path =
          removeDotSegments(r.path.starts_with('/') ? std::string(r.path) : mergePaths(b, r.path));
      query = r.query;
    }
  }
  // RFC 3986, 5.3.
  std::string out;
  if (scheme) out.append(*scheme).append(":");
  if (authority) out.append("//").append(*authority);
  out += path;
  if (query) out.append("?").append(*query);
  if (r.fragment) out.append("#").append(*r.fragment);
  return out;
}

}  // namespace tovran::http
