#include "http/call_failure.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/escapes.hpp"

namespace tovran::http {

namespace {

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The password in an authority as written (after the first ":" of its
// user information, which the last "@" ends), as a view into it; nullopt
// when there is none. Read from the text, not from a parse: a failure
// text masks passwords in URLs that do not parse too.
std::optional<std::string_view> passwordIn(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view userinfo = authority.substr(0, at);
  const std::size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return userinfo.substr(colon + 1);
}

// The password in a URL as written: in its authority, after "scheme://"
// (or a leading "//") up to the first "/", "?" or "#".
std::optional<std::string_view> passwordInUrl(std::string_view url) {
  std::size_t from = 0;
  if (url.starts_with("//")) {
    from = 2;
  } else {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    for (std::size_t i = 0; i < sep; ++i) {
      if (!isSchemeChar(url[i])) return std::nullopt;
    }
    from = sep + 3;
  }
  const std::string_view rest = url.substr(from);
  return passwordIn(rest.substr(0, rest.find_first_of("/?#")));
}

bool isQuote(char c) {
  return c == '\'' || c == '"';
}

// The authority of a URL in free text whose "://" stands at `sep`: up to
// the first "/", "?" or "#", and not past the quote that closes the URL
// when a quote opens it (the last such quote in the text, since the URL
// may hold one; `lastQuote` gives it for each kind), else not past white
// space. It never runs past the next "://", so reading every URL in a
// text reads each byte a bounded number of times.
std::string_view authorityAt(std::string_view text, std::size_t start, std::size_t sep,
                             std::size_t lastSingle, std::size_t lastDouble) {
  const std::size_t from = sep + 3;
  std::size_t end = text.find_first_of("/?#", from);
  if (start > 0 && isQuote(text[start - 1])) {
    const std::size_t close = text[start - 1] == '\'' ? lastSingle : lastDouble;
    if (close != std::string_view::npos && close >= from) end = std::min(end, close);
  } else {
    end = std::min(end, text.find_first_of(" \t\r\n", from));
  }
  return text.substr(from, std::min(end, text.size()) - from);
}

// `text` with each of the `secrets` (views into it) replaced by "xxxxx";
// overlapping ones are masked as one.
std::string masked(std::string_view text, std::vector<std::string_view> secrets) {
  std::sort(secrets.begin(), secrets.end(),
            [](std::string_view a, std::string_view b) { return a.data() < b.data(); });
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (const std::string_view secret : secrets) {
    const auto start = static_cast<std::size_t>(secret.data() - text.data());
    const std::size_t end = start + secret.size();
    if (start < done) {  // overlaps one already masked
      done = std::max(done, end);
      continue;
    }
    out.append(text.substr(done, start - done)).append("xxxxx");
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

std::string redactPassword(std::string_view url) {
  const std::optional<std::string_view> password = passwordInUrl(url);
  if (!password) return std::string(url);
  return masked(url, {*password});
}

std::string redactPasswordsIn(std::string_view text) {
  std::vector<std::string_view> secrets;
  const std::size_t lastSingle = text.rfind('\'');
  const std::size_t lastDouble = text.rfind('"');
  // "scheme://" and what follows, whether it parses or not.
  for (std::size_t sep = text.find("://"); sep != std::string_view::npos;
       sep = text.find("://", sep + 3)) {
    std::size_t start = sep;
    while (start > 0 && isSchemeChar(text[start - 1])) --start;
    if (start == sep) continue;
    if (auto password = passwordIn(authorityAt(text, start, sep, lastSingle, lastDouble))) {
      secrets.push_back(*password);
    }
  }
  // A quoted value without a scheme ("user:password@host", as a proxy may
  // be named) is read as an authority.
  for (std::size_t open = text.find_first_of("'\""); open != std::string_view::npos;) {
    const std::size_t close = text.rfind(text[open]);
    if (close <= open) break;
    const std::string_view value = text.substr(open + 1, close - open - 1);
    if (value.find("://") == std::string_view::npos) {
      if (auto password = passwordIn(value.substr(0, value.find_first_of("/?#")))) {
        secrets.push_back(*password);
      }
    }
    open = text.find_first_of("'\"", close + 1);
  }
  if (secrets.empty()) return std::string(text);
  return masked(text, std::move(secrets));
}

std::string shownUrl(std::string_view url) {
  return escapes::quotedInMessage(redactPassword(url));
}

Failure<std::string> callFailed(std::string_view op, std::string_view url, std::string_view cause) {
  return fail(std::string(op) + " \"" + shownUrl(url) + "\": " + redactPasswordsIn(cause));
}

std::string timeoutCause(std::string_view clientText, long totalMs) {
  constexpr std::string_view kAfter = " timed out after ";
  constexpr std::string_view kUnit = " milliseconds";
  const std::size_t after = clientText.find(kAfter);
  if (after == std::string_view::npos) return std::string(clientText);
  const std::size_t number = after + kAfter.size();
  const std::size_t unit = clientText.find_first_not_of("0123456789", number);
  if (unit == number || unit == std::string_view::npos ||
      clientText.substr(unit, kUnit.size()) != kUnit) {
    return std::string(clientText);
  }
  return std::string(clientText.substr(0, number)) + std::to_string(totalMs) +
         std::string(clientText.substr(unit));
}

}  // namespace tovran::http
