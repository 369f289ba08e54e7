// Whether a text is a URI reference by the generic syntax of RFC 3986
// (an absolute URI or a relative reference), checked before a request
// URL is handed to the HTTP client: a URL that does not parse is reported
// as such rather than as a call that failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovran::account_service {

// Why `uri` is not a URI reference, or nullopt when it is one. Only the
// syntax is checked: any scheme, any host name, any port number.
std::optional<std::string> uriSyntaxError(std::string_view uri);

}  // namespace tovran::account_service
