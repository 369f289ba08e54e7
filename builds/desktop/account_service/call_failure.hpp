// The texts of a call that yields no answer: `Op "URL": cause`, with the
// URL's password masked and the URL kept on one line, and the causes that
// the program words itself rather than taking the HTTP client's.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovran::account_service {

// `url` with the password of its user information (after the first ":"
// in it) replaced by "xxxxx", as split by the one URL parser; any other
// text as it is.
std::string redactPassword(std::string_view url);

// `url` as a failure text shows it: redacted, control bytes and stray
// bytes escaped (escapes.hpp), without quotes.
std::string shownUrl(std::string_view url);

// `op "URL": cause`, op being "Get", "Post" or "parse".
Failure<std::string> callFailed(std::string_view op, std::string_view url, std::string_view cause);

// The cause of a call that ran out of its total time-out, `totalMs`: the
// HTTP client's text (`Operation timed out after N milliseconds with ...`,
// or "Connection" or "Resolving" in place of "Operation"; N being what was
// left for the last request) with N replaced by the call's own time-out.
// A text of another form is kept as it is.
std::string timeoutCause(std::string_view clientText, long totalMs);

}  // namespace tovran::account_service
