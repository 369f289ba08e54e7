// One HTTP call per function call, with its own client, its own total
// time-out, redirects, compressed answers, certificate verification and
// proxies from the environment. Only http and https are spoken. The
// account service's operations (account_service.hpp) are made of it;
// nothing else calls it.
//
// A call yields an answer only when its body arrived whole
// (answer_body.hpp); otherwise it fails like a call that got no answer.
// A redirect's body is not read: the transfer stops once its head is in
// and the connection is dropped. Redirects (at most 10) are followed here,
// one request at a time, each
// judged by the redirect policy (redirect_policy.hpp) before anything is
// sent to it. Every URL is read by the program's own parser
// (uri_syntax.hpp, url_origin.hpp) before libcurl sees it.
#pragma once

#include <string>

#include "account_service/body_sink.hpp"
#include "account_service/redirect_policy.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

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

// The final answer's status, its decoded body handed to `body` as it
// arrived (within the 64 MiB cap of decoded bytes, whatever the sink); or,
// when no answer arrived whole, a text `Op "URL": cause`
// with Op "Get" or "Post" (`parse "URL": cause` for a URL that does not
// parse). Among the causes: the HTTP client's (a body cut short, a
// connection refused, "Operation timed out after N milliseconds ..." with
// N the call's total time-out), the body cap's, a refused redirect's, "no
// Host in request URL", and "proxy authentication required (status 407)"
// for a proxy that wants a password; a stop asked by the sink fails the
// call with the sink's cause.
Result<long> httpCall(const HttpRequest& request, BodySink& body);

}  // namespace tovran::account_service
