// URLs and redirect targets, as the program reads them before anything
// is sent (uri_syntax, url_origin, redirect_policy, call_failure).
//
// Properties, for the input split at the first NUL into a base and a
// Location (without a NUL: the input is both):
//  - the split into parts gives back the text when recomposed;
//  - an origin is only found for a well-formed http or https URL with a
//    host, in lower case, and it is found again in the URL with its
//    password masked, where "xxxxx" stands for the password, and the
//    same password is masked where a failure's cause quotes the URL;
//  - a followed redirect leads to a well-formed http or https URL with a
//    host; never from https to anything else; for a call that keeps to
//    its origin, only to that origin; the token goes along exactly when
//    the origin is the request's own; a 301, 302 or 303 turns a POST into
//    a GET, any other status keeps the method.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/call_failure.hpp"
#include "http/redirect_policy.hpp"
#include "http/uri_syntax.hpp"
#include "http/url_origin.hpp"
#include "property.hpp"

namespace tovran::fuzz {
namespace {

using namespace http;

std::string recompose(const UriParts& p) {
  std::string out;
  if (p.scheme) out.append(*p.scheme).append(":");
  if (p.authority) out.append("//").append(*p.authority);
  out.append(p.path);
  if (p.query) out.append("?").append(*p.query);
  if (p.fragment) out.append("#").append(*p.fragment);
  return out;
}

bool isLower(std::string_view s) {
  for (const char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

void checkUrl(std::string_view url) {
  require(recompose(splitUriReference(url)) == url, "the parts recompose to the text",
          [&] { return printable(url); });
  const auto origin = originOf(url);
  if (!origin) return;
  const auto context = [&] { return printable(url); };
  require(!uriSyntaxError(url), "an origin only for a well-formed URL", context);
  require(origin->scheme == "http" || origin->scheme == "https", "only http and https", context);
  require(!origin->host.empty() && isLower(origin->host), "a host, in lower case", context);
  require(origin->port <= 65535, "a port number", context);

  const std::string masked = redactPassword(url);
  const auto maskedOrigin = originOf(masked);
  require(maskedOrigin.ok() && maskedOrigin.value() == origin.value(),
          "masking the password keeps the origin", [&] { return context() + " -> " + masked; });
  const Authority authority = splitAuthority(*splitUriReference(url).authority);
  if (authority.userinfo && authority.userinfo->find(':') != std::string_view::npos) {
    const Authority shown = splitAuthority(*splitUriReference(masked).authority);
    require(shown.userinfo.has_value() &&
                shown.userinfo->substr(shown.userinfo->find(':') + 1) == "xxxxx",
            "the password is masked", [&] { return context() + " -> " + masked; });
    const std::string cause =
        redactPasswordsIn("Unsupported proxy syntax in '" + std::string(url) + "'");
    const std::size_t userinfoEnd =
        static_cast<std::size_t>(authority.userinfo->data() - url.data()) +
        authority.userinfo->size();
    const std::string expected = "Unsupported proxy syntax in '" +
                                 masked.substr(0, masked.size() - (url.size() - userinfoEnd));
    require(cause.starts_with(expected), "the password is masked where a cause quotes the URL",
            [&] { return context() + " -> " + printable(cause); });
  }
}

void checkRedirect(std::string_view base, std::string_view location, bool keepToOrigin, bool post,
                   long status) {
  const auto origin = originOf(base);
  if (!origin) return;
  const Hop from{std::string(base), origin.value(), post ? Method::Post : Method::Get, true};
  const RedirectRules rules{origin.value(),
                            keepToOrigin ? RedirectRule::KeepToOrigin : RedirectRule::AnyOrigin};
  const Result<Hop> next = followRedirect(from, status, location, rules);
  if (!next) return;
  const auto context = [&] {
    return printable(base) + " -> " + printable(location) + " = " + printable(next->url);
  };
  require(!uriSyntaxError(next->url), "a followed URL is well-formed", context);
  const auto target = originOf(next->url);
  require(target.ok() && target.value() == next->origin, "a followed URL has its origin", context);
  require(origin->scheme != "https" || next->origin.scheme == "https", "https is never left",
          context);
  require(!keepToOrigin || next->origin == origin.value(), "the origin is kept", context);
  require(next->withToken == (next->origin == origin.value()),
          "the token goes to its own origin only", context);
  const bool turnsToGet = status == 301 || status == 302 || status == 303;
  require(next->method == (post && !turnsToGet ? Method::Post : Method::Get),
          "a 301, 302 or 303 turns a POST into a GET; nothing else changes the method", context);
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view base = input.substr(0, nul);
  const std::string_view location = nul == std::string_view::npos ? input : input.substr(nul + 1);
  tovran::fuzz::checkUrl(base);
  if (nul != std::string_view::npos) tovran::fuzz::checkUrl(location);
  const unsigned flags = size > 0 ? data[size - 1] : 0;
  constexpr long kStatuses[] = {301, 302, 303, 307, 308, 300, 399, 399};
  tovran::fuzz::checkRedirect(base, location, (flags & 1) != 0, (flags & 2) != 0,
                              kStatuses[(flags >> 2) & 7]);
  return 0;
}
