#include "http/redirect_policy.hpp"

#include "common/text.hpp"
#include "http/call_failure.hpp"
#include "http/uri_syntax.hpp"

namespace tovran::http {

namespace {

Failure<std::string> refused(std::string_view target, std::string_view why) {
  return fail("redirect to " + shownUrl(target) + " refused: " + std::string(why));
}

}  // namespace

bool isRedirect(long status, std::string_view location) {
  return status >= 300 && status < 400 && status != 304 &&
         location.find_first_not_of(" \t") != std::string_view::npos;
}

Result<Hop> followRedirect(const Hop& from, long status, std::string_view location,
                           const RedirectRules& rules) {
  if (uriSyntaxError(location)) return refused(location, "its URL does not parse");
  Hop next;
  next.url = resolveReference(from.url, location);
  const std::string scheme =
      text::toLower(splitUriReference(next.url).scheme.value_or(std::string_view()));
  // Once a chain has reached https it stays there.
  if (from.origin.scheme == "https" && scheme != "https") {
    return refused(next.url, "it leaves HTTPS");
  }
  const Result<Origin, UrlRefusal> origin = originOf(next.url);
  if (rules.rule == RedirectRule::KeepToOrigin &&
      (!origin || origin.value() != rules.requestOrigin)) {
    return refused(next.url, "it leaves the origin");
  }
  if (!origin) {
    switch (origin.error().fault) {
      case UrlFault::Scheme:
        // In the words the HTTP client uses for a scheme it does not speak.
        return fail("Protocol \"" + scheme + "\" not supported");
      case UrlFault::NoHost:
        return refused(next.url, "it names no host");
      case UrlFault::Syntax:
        return refused(next.url, "its URL does not parse");
    }
  }
  next.origin = origin.value();
  // As browsers and the usual clients do: these three turn a POST into a
  // GET without a body.
  next.method = (status == 301 || status == 302 || status == 303) ? Method::Get : from.method;
  next.withToken = next.origin == rules.requestOrigin;
  return next;
}

}  // namespace tovran::http
