// The origin of a URL the program may call (RFC 6454: scheme, host and
// port), read by the one URL parser (uri_syntax.hpp). Two URLs are on the
// same origin when their origins compare equal: letter case, a port left
// out or written as the scheme's default, and the spellings of one IPv6
// address make no difference.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovran::http {

struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 literal in brackets, canonical
  unsigned port = 0;   // the scheme's default when the URL names none

  bool operator==(const Origin&) const = default;
};

// Why a URL cannot be called: it does not parse (named "parse" in the
// error text), it names another scheme, or it names no host.
enum class UrlFault { Syntax, Scheme, NoHost };
struct UrlRefusal {
  UrlFault fault;
  std::string cause;
};

// The origin of an absolute http or https URL with a host; otherwise why
// not: Syntax with uriSyntaxError's text (or "invalid port number"),
// Scheme with `unsupported protocol scheme "x"` (lower case), NoHost with
// "no Host in request URL" (for `http:/h/api` and `http:///h/api`).
Result<Origin, UrlRefusal> originOf(std::string_view url);

}  // namespace tovran::http
