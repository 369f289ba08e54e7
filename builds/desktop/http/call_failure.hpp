// The texts of a call that yields no answer: `Op "URL": cause`, with the
// URL's password masked and the URL kept on one line, and the causes that
// the program words itself rather than taking the HTTP client's.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovran::http {

// `url` with the password of its user information (after the first ":"
// in it, up to the last "@" of the authority) replaced by "xxxxx"; any
// other text as it is. Read from the text as written, so that a URL that
// does not parse is masked too.
std::string redactPassword(std::string_view url);

// `text` (a cause, in the HTTP client's words or the program's) with the
// password masked in every URL it quotes, whether the URL parses or not:
// each "scheme://" up to the quote that closes it (when a quote opens it)
// or to white space, and each quoted value without a scheme read as an
// authority ("user:password@host", as a proxy may be named). The password
// is what redactPassword masks.
std::string redactPasswordsIn(std::string_view text);

// `url` as a failure text shows it: redacted, control bytes and stray
// bytes escaped (escapes.hpp), without quotes.
std::string shownUrl(std::string_view url);

// `op "URL": cause`, op being "Get", "Post" or "parse"; the cause's URLs
// are masked too (redactPasswordsIn).
Failure<std::string> callFailed(std::string_view op, std::string_view url, std::string_view cause);

// The cause of a call that ran out of its total time-out, `totalMs`: the
// HTTP client's text (`Operation timed out after N milliseconds with ...`,
// or "Connection" or "Resolving" in place of "Operation"; N being what was
// left for the last request) with N replaced by the call's own time-out.
// A text of another form is kept as it is.
std::string timeoutCause(std::string_view clientText, long totalMs);

}  // namespace tovran::http
