#include "http/http_call.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "http/call_failure.hpp"
#include "http/curl_library.hpp"
#include "http/header_value.hpp"
#include "http/hop_transfer.hpp"
#include "http/url.hpp"

namespace tovran::http {

namespace {

constexpr int kMaxRedirects = 10;
// The cause of a call that met one redirect more, in libcurl's words.
constexpr char kTooManyRedirects[] = "Maximum (10) redirects followed";

// The milliseconds left before `deadline`; at least 1, so that libcurl
// ends a request that has no time left at once rather than never.
long millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return std::max<long>(1, static_cast<long>(left.count()));
}

}  // namespace

Result<void> httpCall(const HttpRequest& request, BodySink& sink) {
  const std::string_view op = request.method == Method::Post ? "Post" : "Get";
  const std::string& url = request.url;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);

  const Result<const CurlApi*> api = loadCurl();
  if (!api) return callFailed(op, url, api.error());
  // Nothing is sent to a URL that does not parse ("parse"), names
  // another scheme than http and https, or no host.
  Result<Url, UrlRefusal> parsed = Url::parse(*api.value(), url);
  if (!parsed) {
    const UrlRefusal& refusal = parsed.error();
    return callFailed(refusal.fault == UrlFault::Syntax ? "parse" : op, url, refusal.cause);
  }
  // A token with a line break or other control byte would let the session
  // file add headers of its own to the request: refuse it.
  if (!mayStandInHeaderValue(request.bearerToken)) {
    return callFailed(op, url, "invalid header field value for \"Authorization\"");
  }
  Result<std::unique_ptr<HopTransfer>> opened = HopTransfer::open(*api.value());
  if (!opened) return callFailed(op, url, opened.error());
  HopTransfer& transfer = *opened.value();

  const RedirectRules rules{parsed.value().origin(), request.redirects};
  Hop hop{std::move(parsed.value()), request.method, true};
  const std::string noToken;
  for (int redirects = 0;; ++redirects) {
    AnswerBody body(sink);
    const HopRequest hopRequest{hop.url,
                                hop.method,
                                request.jsonBody,
                                hop.withToken ? request.bearerToken : noToken,
                                millisecondsLeft(deadline),
                                request.timeoutMs};
    const Result<HopEnd> ran = transfer.run(hopRequest, body);
    if (!ran) return callFailed(op, url, ran.error());
    const AnswerHead& head = ran.value().head;
    if (ran.value().outcome == HeadOutcome::Final) {
      const Result<void> whole = body.finish();
      if (!whole) return callFailed(op, url, whole.error());
      return {};
    }

    if (redirects == kMaxRedirects) return callFailed(op, url, kTooManyRedirects);
    Result<Hop> next = followRedirect(hop, head.status, head.location, rules);
    if (!next) return callFailed(op, url, next.error());
    hop = std::move(next.value());
  }
}

}  // namespace tovran::http
