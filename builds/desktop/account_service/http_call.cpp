#include "account_service/http_call.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "account_service/call_failure.hpp"
#include "account_service/curl_library.hpp"
#include "account_service/header_value.hpp"
#include "account_service/hop_transfer.hpp"
#include "account_service/url_origin.hpp"

namespace tovran::account_service {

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

Result<long> httpCall(const HttpRequest& request, BodySink& sink) {
  const std::string_view op = request.method == Method::Post ? "Post" : "Get";
  const std::string& url = request.url;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);

  // Nothing is sent to a URL the program's own parser does not take: one
  // that does not parse ("parse"), another scheme than http and https, or
  // no host.
  const Result<Origin, UrlRefusal> origin = originOf(url);
  if (!origin) {
    const UrlRefusal& refusal = origin.error();
    return callFailed(refusal.fault == UrlFault::Syntax ? "parse" : op, url, refusal.cause);
  }
  // A token with a line break or other control byte would let the session
  // file add headers of its own to the request: refuse it.
  if (!mayStandInHeaderValue(request.bearerToken)) {
    return callFailed(op, url, "invalid header field value for \"Authorization\"");
  }

  std::string loadError;
  const CurlApi* api = loadCurl(loadError);
  if (api == nullptr) return callFailed(op, url, loadError);
  Result<std::unique_ptr<HopTransfer>> opened = HopTransfer::open(*api);
  if (!opened) return callFailed(op, url, opened.error());
  HopTransfer& transfer = *opened.value();

  const RedirectRules rules{origin.value(), request.redirectsKeepToOrigin};
  Hop hop{url, origin.value(), request.method, true};
  const std::string noToken;
  for (int redirects = 0;; ++redirects) {
    AnswerBody body(sink);
    const HopRequest hopRequest{hop.url, hop.method, request.jsonBody,
                                hop.withToken ? request.bearerToken : noToken,
                                millisecondsLeft(deadline)};
    const Result<HopEnd> ran = transfer.run(hopRequest, body);
    if (!ran) return callFailed(op, url, ran.error());
    const HopEnd& end = ran.value();

    if (end.proxyWantsPassword) {
      return callFailed(op, url, "proxy authentication required (status 407)");
    }
    if (!end.headRefusal.empty()) return callFailed(op, url, end.headRefusal);
    // The body's own reason to stop comes first: the client reports it
    // only as a write that failed.
    if (!body.stopCause().empty()) return callFailed(op, url, body.stopCause());
    if (!end.clientError.empty()) {
      return callFailed(
          op, url,
          end.timedOut ? timeoutCause(end.clientError, request.timeoutMs) : end.clientError);
    }
    if (!end.head) return callFailed(op, url, "the answer ended before its head");
    const AnswerHead& head = *end.head;
    if (!isRedirect(head.status, head.location)) {
      const Result<void> whole = body.finish();
      if (!whole) return callFailed(op, url, whole.error());
      return head.status;
    }

    if (redirects == kMaxRedirects) return callFailed(op, url, kTooManyRedirects);
    Result<Hop> next = followRedirect(hop, head.status, head.location, rules);
    if (!next) return callFailed(op, url, next.error());
    hop = std::move(next.value());
  }
}

}  // namespace tovran::account_service
