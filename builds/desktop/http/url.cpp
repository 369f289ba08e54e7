#include "http/url.hpp"

#include "common/escapes.hpp"
#include "common/text.hpp"

namespace tovran::http {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes RFC 3986 allows in a URL: unreserved, reserved and "%".
bool mayStandInUrl(char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
  return kOthers.find(c) != std::string_view::npos;
}

// Why `text` holds a byte that no URL may hold; empty when it holds none.
std::string refusedByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!mayStandInUrl(c)) return "invalid character " + escapes::describeByte(c) + " in the URL";
    if (c == '%' &&
        (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) {
      return "a percent sign without two hexadecimal digits in the URL";
    }
  }
  return {};
}

// The length of the scheme that `text` starts with ("http" of "http:…");
// 0 when it starts with none.
std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !isAlpha(text[0])) return 0;
  std::size_t i = 1;
  while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  return i < text.size() && text[i] == ':' ? i : 0;
}

// Whether the text names a host where it names a scheme or "//": the
// scheme followed by "//", and "//" by something other than "/". libcurl
// reads `http:/h` and `http:///h` as the host h; the program does not.
bool writesItsHost(std::string_view text) {
  const std::size_t scheme = schemeLength(text);
  const std::string_view rest = scheme == 0 ? text : text.substr(scheme + 1);
  if (!rest.starts_with("//")) return scheme == 0;
  return rest.size() > 2 && rest[2] != '/';
}

// A text of libcurl's, freed through the loaded library.
std::string part(const CurlApi& api, CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (api.url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  api.free(value);
  return out;
}

Failure<UrlRefusal> refuse(UrlFault fault, std::string cause, std::string scheme,
                           std::string_view shown) {
  return fail(UrlRefusal{fault, std::move(cause), std::move(scheme), std::string(shown)});
}

}  // namespace

Result<Url, UrlRefusal> Url::parse(const CurlApi& api, std::string_view text) {
  Handle handle(api.url(), Deleter{&api});
  if (!handle) return refuse(UrlFault::Syntax, "out of memory", {}, text);
  return read(api, std::move(handle), text, {});
}

Result<Url, UrlRefusal> Url::resolve(std::string_view reference) const {
  Handle handle(api_->url_dup(handle_.get()), Deleter{api_});
  if (!handle) return refuse(UrlFault::Syntax, "out of memory", {}, reference);
  return read(*api_, std::move(handle), reference, origin_.scheme);
}

Result<Url, UrlRefusal> Url::read(const CurlApi& api, Handle handle, std::string_view text,
                                  std::string_view baseScheme) {
  // The scheme as written, for the refusals that name it; a reference
  // without one keeps the scheme of the URL it is read against.
  const std::size_t schemeEnd = schemeLength(text);
  std::string scheme =
      schemeEnd == 0 ? std::string(baseScheme) : text::toLower(text.substr(0, schemeEnd));
  // Checked before libcurl sees the text: a NUL would end it early.
  if (std::string cause = refusedByte(text); !cause.empty()) {
    return refuse(UrlFault::Syntax, std::move(cause), std::move(scheme), text);
  }
  const std::string asGiven(text);
  const CURLUcode rc =
      api.url_set(handle.get(), CURLUPART_URL, asGiven.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_NO_HOST) {
    return refuse(UrlFault::NoHost, "no Host in request URL", std::move(scheme), text);
  }
  if (rc != CURLUE_OK)
    return refuse(UrlFault::Syntax, api.url_strerror(rc), std::move(scheme), text);

  Url url(api, std::move(handle));
  url.text_ = part(api, url.handle(), CURLUPART_URL);
  url.origin_.scheme = part(api, url.handle(), CURLUPART_SCHEME);
  if (url.origin_.scheme != "http" && url.origin_.scheme != "https") {
    return refuse(UrlFault::Scheme, "unsupported protocol scheme \"" + url.origin_.scheme + "\"",
                  url.origin_.scheme, url.text_);
  }
  if (!writesItsHost(text)) {
    return refuse(UrlFault::NoHost, "no Host in request URL", url.origin_.scheme, url.text_);
  }
  // libcurl decodes percent-escapes in a host name: what it decodes to
  // must be a host name too, so that its own writing of the URL reads
  // again as the same URL.
  const std::string host = part(api, url.handle(), CURLUPART_HOST);
  for (const char c : host) {
    if (!mayStandInUrl(c) || c == '%') {
      return refuse(UrlFault::Syntax,
                    "invalid character " + escapes::describeByte(c) + " in the host",
                    url.origin_.scheme, text);
    }
  }
  // Read back, libcurl's writing (the host decoded) must name the same
  // host: escapes that decode to a number ("3%35" to "35") would read as
  // an address (0.0.0.35) once written, and the checks, the texts that
  // quote the URL and the connection would then speak of two hosts.
  if (text.find('%') != std::string_view::npos) {
    Handle again(api.url(), Deleter{&api});
    if (!again ||
        api.url_set(again.get(), CURLUPART_URL, url.text_.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK ||
        part(api, again.get(), CURLUPART_HOST) != host) {
      return refuse(UrlFault::Syntax,
                    "the host decodes to \"" + host + "\", which reads as another host",
                    url.origin_.scheme, text);
    }
  }
  url.origin_.host = text::toLower(host);
  // libcurl took the port as a number from 0 to 65535, or gives the
  // scheme's own.
  const std::string port = part(api, url.handle(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  for (const char c : port)
    url.origin_.port = url.origin_.port * 10 + static_cast<unsigned>(c - '0');
  return url;
}

}  // namespace tovran::http
