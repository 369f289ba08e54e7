#include "http/redirect_policy.hpp"

#include "http/call_failure.hpp"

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
  Result<Url, UrlRefusal> url = from.url.resolve(location);
  if (!url && url.error().fault == UrlFault::Syntax) {
    return refused(url.error().shown, "its URL does not parse");
  }
  const std::string& scheme = url ? url.value().origin().scheme : url.error().scheme;
  const std::string& shown = url ? url.value().text() : url.error().shown;
  // Once a chain has reached https it stays there.
  if (from.url.origin().scheme == "https" && scheme != "https") {
    return refused(shown, "it leaves HTTPS");
  }
  if (rules.rule == RedirectRule::KeepToOrigin &&
      (!url || url.value().origin() != rules.requestOrigin)) {
    return refused(shown, "it leaves the origin");
  }
  if (!url) {
    if (url.error().fault == UrlFault::Scheme) {
      // In the words the HTTP client uses for a scheme it does not speak.
      return fail("Protocol \"" + scheme + "\" not supported");
    }
    return refused(shown, "it names no host");
  }
  // As browsers and the usual clients do: these three turn a POST into a
  // GET without a body.
  const Method method =
      (status == 301 || status == 302 || status == 303) ? Method::Get : from.method;
  const bool withToken = url.value().origin() == rules.requestOrigin;
  return Hop{std::move(url.value()), method, withToken};
}

}  // namespace tovran::http
