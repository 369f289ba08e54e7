// Whether a call follows a redirect, and how: a plain function of the URL
// that answered, the answer's status and Location, and the operation's
// rules. Nothing is sent here; the call sends the next request only when
// the policy says to follow.
//
// The rules: a 3xx but 304 with a non-empty Location is a redirect; its
// Location is read relative to the URL that answered, on libcurl's parse
// of it (url.hpp). The redirect is refused when the Location does not
// parse, when it leaves https once the chain has reached it, when it
// leaves the request's origin for an operation that keeps to it, when it
// names a scheme other than http and https, or when it names no host. A 301, 302 or 303 turns a
// POST into a GET without a body; the token goes only to the request's own origin.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "http/url.hpp"

namespace tovran::http {

enum class Method { Get, Post };

// Where a call's redirects may lead: anywhere the rules allow, or only to
// the scheme, host and port of its first URL (for a body that must not
// reach anyone else).
enum class RedirectRule { AnyOrigin, KeepToOrigin };

// Whether a response with this status and Location is a redirect.
bool isRedirect(long status, std::string_view location);

// What holds for every hop of one call.
struct RedirectRules {
  Origin requestOrigin;  // of the call's first URL
  RedirectRule rule = RedirectRule::AnyOrigin;
};

// A hop of the call: the URL asked, its origin and its method (the body
// goes with a POST).
struct Hop {
  Url url;
  Method method = Method::Get;
  bool withToken = false;  // the token goes along (when the call has one)
};

// The next hop after `from` answered `status` with `location`, or the
// cause of a refusal: `redirect to URL refused: why` (the URL as resolved,
// its password masked), or `Protocol "ftp" not supported`.
Result<Hop> followRedirect(const Hop& from, long status, std::string_view location,
                           const RedirectRules& rules);

}  // namespace tovran::http
