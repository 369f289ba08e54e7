// One HTTP call per function call, with its own client, its own total
// time-out, redirects, compressed answers, certificate verification and
// proxies from the environment. Only http and https are spoken. It knows
// no operation of any service: what the answer means is its caller's.
//
// A call yields an answer only when its body arrived whole
// (answer_body.hpp); otherwise it fails like a call that got no answer.
// A redirect's body is not read: the transfer stops once its head is in
// and the connection is dropped. Redirects (at most 10) are followed here,
// one request at a time, each judged by the redirect policy
// (redirect_policy.hpp) before anything is sent to it. Every URL is read
// once, by libcurl's URL API (url.hpp): the checks read that parse and the
// transfer is handed it.
#pragma once

#include <string>

#include "common/result.hpp"
#include "http/body_sink.hpp"
#include "http/redirect_policy.hpp"

namespace tovran::http {

struct HttpRequest {
  Method method = Method::Get;
  std::string url;
  // Sent when `method` is Post, with "Content-Type: application/json".
  std::string jsonBody;
  // When not empty: "Authorization: Bearer <token>".
  std::string bearerToken;
  // Total time-out covering connection, redirects, request, headers and body.
  long timeoutMs = 8000;
  RedirectRule redirects = RedirectRule::AnyOrigin;
};

// Nothing once the final answer arrived whole: its status went to
// `body.start` and its decoded body to `body.take` as it arrived (within
// the 64 MiB cap of decoded bytes, whatever the sink). Or, when no answer
// arrived whole, a text `Op "URL": cause`
// with Op "Get" or "Post" (`parse "URL": cause` for a URL that does not
// parse). Among the causes: the HTTP client's (a body cut short, a
// connection refused, "Operation timed out after N milliseconds ..." with
// N the call's total time-out), the body cap's, a refused redirect's, "no
// Host in request URL", and "proxy authentication required (status 407)"
// for a proxy that wants a password; a sink's failure fails the call with
// the sink's cause.
Result<void> httpCall(const HttpRequest& request, BodySink& body);

}  // namespace tovran::http
