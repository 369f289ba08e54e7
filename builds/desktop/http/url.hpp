// A URL as libcurl's URL API reads it: the one reading of the request URL
// and of every redirect target. The checks (the scheme, the host, the
// origin) read this parse, the transfer is handed the same parse
// (CURLOPT_CURLU), and a Location is resolved on the parse of the URL
// that answered. libcurl's reading is taken as it is, with two refusals
// of the program's own on top, both on the text as written: a byte that
// RFC 3986 allows nowhere in a URL (a NUL, a control, a space, a byte past
// ASCII, a percent sign without two hexadecimal digits; in a host name,
// also once libcurl has decoded its percent-escapes), and a URL that
// names no host after its scheme (`http:/h/api`, `http:///h/api`, which
// libcurl would send to h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "http/curl_library.hpp"

namespace tovran::http {

// The origin of a URL the program may call (RFC 6454: scheme, host and
// port). Two URLs are on the same origin when their origins compare
// equal: letter case, a port left out or written as the scheme's default,
// and the spellings of one IPv6 address make no difference.
struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 literal in brackets, canonical
  unsigned port = 0;   // the scheme's default when the URL names none

  bool operator==(const Origin&) const = default;
};

// Why a URL cannot be called: it does not parse (named "parse" in the
// error text), it names another scheme, or it names no host. `scheme` is
// the scheme it names, lower case, where that is known.
enum class UrlFault { Syntax, Scheme, NoHost };
struct UrlRefusal {
  UrlFault fault;
  std::string cause;
  std::string scheme;
  // The URL as a failure text shows it: libcurl's writing of it where it
  // parsed, else the text as given.
  std::string shown;
};

class Url {
 public:
  // The absolute http or https URL `text`, with a host; otherwise why
  // not: Syntax with the program's cause for a byte it refuses, or
  // libcurl's for a URL it does not read; Scheme with `unsupported
  // protocol scheme "x"`; NoHost with "no Host in request URL".
  static Result<Url, UrlRefusal> parse(const CurlApi& api, std::string_view text);

  // `reference` (a Location) read relative to this URL, with the same
  // checks as parse().
  Result<Url, UrlRefusal> resolve(std::string_view reference) const;

  // The URL as libcurl writes it back (dot segments removed, the scheme
  // in lower case).
  const std::string& text() const { return text_; }
  const Origin& origin() const { return origin_; }
  // libcurl's parse, for the transfer.
  CURLU* handle() const { return handle_.get(); }

 private:
  struct Deleter {
    const CurlApi* api;
    void operator()(CURLU* u) const { api->url_cleanup(u); }
  };
  using Handle = std::unique_ptr<CURLU, Deleter>;

  Url(const CurlApi& api, Handle handle) : api_(&api), handle_(std::move(handle)) {}
  static Result<Url, UrlRefusal> read(const CurlApi& api, Handle handle, std::string_view text,
                                      std::string_view baseScheme);

  const CurlApi* api_;
  Handle handle_;
  std::string text_;
  Origin origin_;
};

}  // namespace tovran::http
