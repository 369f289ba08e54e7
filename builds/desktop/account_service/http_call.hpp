// One HTTP call per function call, with its own client (a libcurl easy
// handle), its own total time-out, redirects, compressed responses,
// certificate verification and proxies from the environment. Only http and
// https are spoken. The account service's operations (account_service.hpp)
// are made of it; nothing else calls it.
//
// Redirects (at most 10, every 3xx but 304 that names a Location) are
// followed here, one request at a time, so that each new URL is judged
// before anything is sent to it: from an https URL only to https, and for
// a request that keeps to its origin only to the same scheme, host and
// port. A 301, 302 or 303 turns a POST into a GET without a body; the
// token goes only to the request's own origin.
#pragma once

#include <string>

#include "common/result.hpp"

namespace tovran::account_service {

enum class Method { Get, Post };

struct HttpRequest {
  Method method = Method::Get;
  std::string url;
  // Sent when `method` is Post, with "Content-Type: application/json".
  std::string jsonBody;
  // When not empty: "Authorization: Bearer <token>".
  std::string bearerToken;
  // Total time-out covering connection, redirects, request, headers and body.
  long timeoutMs = 8000;
  // Follow a redirect only to the same scheme, host and port as `url`
  // (for a body that must not reach anyone else).
  bool redirectsKeepToOrigin = false;
};

// A response that arrived: its status and the body bytes read, which may
// be cut short by a read failure, by the time-out or by the body cap; a
// cut-short body is not an error.
struct HttpResponse {
  long status = 0;
  std::string body;
};

// Decoded bodies are cut off at this many bytes.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

// The response, or, when none arrived, a text such as `Get "URL": cause`
// (`parse "URL": cause` for a URL that does not parse). A response with
// status 407 (a proxy wants a password) is no response for the caller:
// its cause is "proxy authentication required (status 407)".
Result<HttpResponse> httpCall(const HttpRequest& request);

}  // namespace tovran::account_service
