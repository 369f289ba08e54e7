// URLs and redirect targets, as the program reads them before anything
// is sent (url, redirect_policy, call_failure).
//
// Properties, for the input split at the first NUL into a base and a
// Location (without a NUL: the input is both):
//  - a URL is only taken when it is http or https with a host, in lower
//    case, and holds no byte that no URL may hold; libcurl's writing of
//    it reads again as the same origin;
//  - masking the password of the text keeps the origin, and libcurl
//    then reads "xxxxx" as its password; the same password is masked
//    where a failure's cause quotes the URL;
//  - a followed redirect leads to an http or https URL with a host;
//    never from https to anything else; for a call that keeps to its
//    origin, only to that origin; the token goes along exactly when the
//    origin is the request's own; a 301, 302 or 303 turns a POST into a
//    GET, any other status keeps the method.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/call_failure.hpp"
#include "http/curl_library.hpp"
#include "http/redirect_policy.hpp"
#include "http/url.hpp"
#include "property.hpp"

namespace tovran::fuzz {
namespace {

using namespace http;

const CurlApi& curl() {
  static const CurlApi& api = *loadCurl().value();
  return api;
}

bool isLower(std::string_view s) {
  for (const char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

// libcurl's reading of the password of `url`; empty when there is none.
std::string passwordOf(const Url& url) {
  char* value = nullptr;
  if (curl().url_get(url.handle(), CURLUPART_PASSWORD, &value, 0) != CURLUE_OK) return {};
  std::string out(value);
  curl().free(value);
  return out;
}

void checkUrl(std::string_view text) {
  const auto url = Url::parse(curl(), text);
  if (!url) return;
  const auto context = [&] { return printable(text); };
  const Origin& origin = url.value().origin();
  require(text.find('\0') == std::string_view::npos, "no NUL is taken", context);
  require(origin.scheme == "http" || origin.scheme == "https", "only http and https", context);
  require(!origin.host.empty() && isLower(origin.host), "a host, in lower case", context);
  require(origin.port <= 65535, "a port number", context);
  const auto again = Url::parse(curl(), url.value().text());
  require(again.ok() && again.value().origin() == origin,
          "libcurl's writing reads as the same origin",
          [&] { return context() + " -> " + printable(url.value().text()); });

  const std::string masked = redactPassword(text);
  const auto maskedUrl = Url::parse(curl(), masked);
  require(maskedUrl.ok() && maskedUrl.value().origin() == origin,
          "masking the password keeps the origin", [&] { return context() + " -> " + masked; });
  if (passwordOf(url.value()).empty()) return;
  require(passwordOf(maskedUrl.value()) == "xxxxx", "the password is masked",
          [&] { return context() + " -> " + masked; });
  // The cause quotes the URL: masked the same way up to its authority's
  // end (what follows may hold other texts that look like URLs).
  const std::string cause =
      redactPasswordsIn("Unsupported proxy syntax in '" + std::string(text) + "'");
  const std::size_t authorityEnd = masked.find_first_of("/?#", masked.find("://") + 3);
  const std::string expected = "Unsupported proxy syntax in '" + masked.substr(0, authorityEnd);
  require(cause.starts_with(expected), "the password is masked where a cause quotes the URL",
          [&] { return context() + " -> " + printable(cause); });
}

void checkRedirect(std::string_view base, std::string_view location, bool keepToOrigin, bool post,
                   long status) {
  auto first = Url::parse(curl(), base);
  if (!first) return;
  const Origin origin = first.value().origin();
  const Hop from{std::move(first.value()), post ? Method::Post : Method::Get, true};
  const RedirectRules rules{origin,
                            keepToOrigin ? RedirectRule::KeepToOrigin : RedirectRule::AnyOrigin};
  const Result<Hop> next = followRedirect(from, status, location, rules);
  if (!next) return;
  const Origin& target = next->url.origin();
  const auto context = [&] {
    return printable(base) + " -> " + printable(location) + " = " + printable(next->url.text());
  };
  require(target.scheme == "http" || target.scheme == "https", "only http and https", context);
  require(!target.host.empty(), "a followed URL names a host", context);
  require(origin.scheme != "https" || target.scheme == "https", "https is never left", context);
  require(!keepToOrigin || target == origin, "the origin is kept", context);
  require(next->withToken == (target == origin), "the token goes to its own origin only", context);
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
