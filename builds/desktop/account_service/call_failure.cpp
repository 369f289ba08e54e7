/*
 * Builds the one-line text of a failed call, masking the URL's password before the URL is quoted,
 * and rewrites the time-out figure in the HTTP client's message.
 */
#include "account_service/call_failure.hpp"

#include "account_service/uri_syntax.hpp"
#include "common/escapes.hpp"

namespace tovran::account_service {

std::string redactPassword(std::string_view url) {
  const UriParts parts = splitUriReference(url);
  if (!parts.authority) return std::string(url);
  const Authority authority = splitAuthority(*parts.authority);
  if (!authority.userinfo) return std::string(url);
  const std::size_t colon = authority.userinfo->find(':');
  if (colon == std::string_view::npos) return std::string(url);
  // The views point into `url`: keep what comes before the password and
  // after the user information.
  const std::size_t passwordStart =
      static_cast<std::size_t>(authority.userinfo->data() - url.data()) + colon + 1;
  const std::size_t userinfoEnd =
      static_cast<std::size_t>(authority.userinfo->data() - url.data()) +
      authority.userinfo->size();
  std::string out(url.substr(0, passwordStart));
  out += "xxxxx";
  out += url.substr(userinfoEnd);
  return out;
}

std::string shownUrl(std::string_view url) {
  return escapes::quotedInMessage(redactPassword(url));
}

Failure<std::string> callFailed(std::string_view op, std::string_view url, std::string_view cause) {
  return fail(std::string(op) + " \"" + shownUrl(url) + "\": " + std::string(cause));
}

std::string timeoutCause(std::string_view clientText, long totalMs) {
  constexpr std::string_view kAfter = " timed out after ";
  constexpr std::string_view kUnit = " milliseconds";
  const std::size_t after = clientText.find(kAfter);
  if (after == std::string_view::npos) return std::string(clientText);
  const std::size_t number = after + kAfter.size();
  const std::size_t unit = clientText.find_first_not_of("0123456789", number);
  // Rejects a missing number, digits that run to the end, and another unit. The npos test must
  // precede substr, which throws for a position past the end. With totalMs 8000, "after 2900
  // milliseconds" becomes "after 8000 milliseconds".
  if (unit == number || unit == std::string_view::npos ||
      clientText.substr(unit, kUnit.size()) != kUnit) {
    return std::string(clientText);
  }
  return std::string(clientText.substr(0, number)) + std::to_string(totalMs) +
         std::string(clientText.substr(unit));
}

}  // namespace tovran::account_service
