#include "http/url_origin.hpp"

#include <arpa/inet.h>

#include <array>

#include "common/text.hpp"
#include "http/uri_syntax.hpp"

namespace tovran::http {

namespace {

Failure<UrlRefusal> refuse(UrlFault fault, std::string cause) {
  return fail(UrlRefusal{fault, std::move(cause)});
}

// The host as compared: lower case, an IPv6 address in its one canonical
// spelling (RFC 5952, as inet_ntop writes it).
std::string canonicalHost(std::string_view host) {
  std::string lower = text::toLower(host);
  if (lower.size() < 2 || lower.front() != '[' || lower[1] == 'v') return lower;
  in6_addr address{};
  std::array<char, INET6_ADDRSTRLEN> shown{};
  const std::string inside = lower.substr(1, lower.size() - 2);
  if (inet_pton(AF_INET6, inside.c_str(), &address) != 1 ||
      inet_ntop(AF_INET6, &address, shown.data(), shown.size()) == nullptr) {
    return lower;  // not reached: the syntax check took only valid addresses
  }
  return "[" + std::string(shown.data()) + "]";
}

}  // namespace

Result<Origin, UrlRefusal> originOf(std::string_view url) {
  if (auto error = uriSyntaxError(url)) return refuse(UrlFault::Syntax, std::move(*error));
  const UriParts parts = splitUriReference(url);
  Origin origin;
  origin.scheme = text::toLower(parts.scheme.value_or(std::string_view()));
  if (origin.scheme != "http" && origin.scheme != "https") {
    return refuse(UrlFault::Scheme, "unsupported protocol scheme \"" + origin.scheme + "\"");
  }
  const Authority authority = splitAuthority(parts.authority.value_or(std::string_view()));
  if (authority.host.empty()) return refuse(UrlFault::NoHost, "no Host in request URL");
  origin.host = canonicalHost(authority.host);
  origin.port = origin.scheme == "https" ? 443 : 80;
  if (authority.port && !authority.port->empty()) {
    // Digits only (checked); leading zeros allowed, as the client reads them.
    unsigned long port = 0;
    for (const char c : *authority.port) {
      port = port * 10 + static_cast<unsigned long>(c - '0');
      if (port > 65535) return refuse(UrlFault::Syntax, "invalid port number");
    }
    origin.port = static_cast<unsigned>(port);
  }
  return origin;
}

}  // namespace tovran::http
