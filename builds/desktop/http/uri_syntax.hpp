// URI references by the generic syntax of RFC 3986 (an absolute URI or a
// relative reference): split into their parts, checked, and resolved
// against a base. The program's one reading of a URL: the request URL,
// every redirect target and the masking of a password in an error text
// all go through it, and the HTTP client is handed only what it accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovran::http {

// The five parts of a URI reference, as views into its text; a part that
// is absent (no "?", no "//") is nullopt, one that is present but empty
// is an empty view.
struct UriParts {
  std::optional<std::string_view> scheme;     // before the first ":"
  std::optional<std::string_view> authority;  // after "//"
  std::string_view path;
  std::optional<std::string_view> query;     // after "?"
  std::optional<std::string_view> fragment;  // after "#"
};

// The parts of any text, by RFC 3986 appendix B: the split always
// succeeds and checks nothing; uriSyntaxError says whether the parts are
// well-formed.
UriParts splitUriReference(std::string_view uri);

// An authority's parts: [ userinfo "@" ] host [ ":" port ]. The host of an
// IP literal keeps its brackets. The one split of an authority: the syntax
// check, the origin and the masking of a password all read it, so they
// agree on any text, well-formed or not (the last "@" ends the user
// information).
struct Authority {
  std::optional<std::string_view> userinfo;
  std::string_view host;
  std::optional<std::string_view> port;
};
Authority splitAuthority(std::string_view authority);

// Why `uri` is not a URI reference, or nullopt when it is one. Only the
// syntax is checked: any scheme, any host name, any port number.
std::optional<std::string> uriSyntaxError(std::string_view uri);

// `reference` resolved against the absolute URI `base` (RFC 3986, 5.2:
// relative paths merged, "." and ".." segments removed, a reference
// that starts with "//" taking the base's scheme). Both must be
// well-formed (uriSyntaxError).
std::string resolveReference(std::string_view base, std::string_view reference);

}  // namespace tovran::http
