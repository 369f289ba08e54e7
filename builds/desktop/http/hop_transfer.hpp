// The transfer of one request of a call and its answer, with libcurl: the
// options every request shares (only http and https, no redirects of its
// own, certificate verification, proxies from the environment, the
// trusted certificates, a 512 KiB receive buffer), the options of one
// request (the URL's parse, method, body, headers, the time left), and
// where the answer goes. The final answer's
// head is libcurl's reading (answer_head.hpp); interim 1xx heads pass,
// trailer fields change nothing. Once the head of a redirect or of a
// proxy's 407 is complete the transfer stops there, its body unread and
// its connection dropped; any other answer's body goes to the body
// reader (answer_body.hpp). Whether a head is a final answer or a
// redirect is decided here, once, when it is complete; the call acts on
// that decision.
#pragma once

#include <memory>
#include <string>

#include "common/result.hpp"
#include "http/answer_body.hpp"
#include "http/answer_head.hpp"
#include "http/curl_library.hpp"
#include "http/redirect_policy.hpp"

namespace tovran::http {

// One request: its URL (libcurl's parse, checked), method, body and
// token, and how long it may take; `callTimeoutMs` is the whole call's
// time-out, which a failure for want of time names.
struct HopRequest {
  const Url& url;
  Method method;
  const std::string& jsonBody;     // sent with a POST, as application/json
  const std::string& bearerToken;  // sent when not empty
  long timeoutMs;
  long callTimeoutMs;
};

// What an answer whose head arrived whole is to the call; decided once,
// by the transfer, when the head is in.
enum class HeadOutcome {
  Final,     // its body was read to the sink
  Redirect,  // its body unread; the call follows it or refuses it
};

// How one request ended when it brought an answer: its head and what
// that head is to the call.
struct HopEnd {
  AnswerHead head;
  HeadOutcome outcome = HeadOutcome::Final;
};

class HopTransfer {
 public:
  // A client for the requests of one call, or the text of the first
  // option libcurl refused ("libcurl refused the option NAME: why").
  static Result<std::unique_ptr<HopTransfer>> open(const CurlApi& api);

  ~HopTransfer();
  HopTransfer(const HopTransfer&) = delete;
  HopTransfer& operator=(const HopTransfer&) = delete;

  // Makes one request; the answer's body goes to `body` unless the answer
  // is a redirect. Else why no answer came: a refused option, the HTTP
  // client's text (the time-out named as the call's), the program's
  // refusal of the head, the body's own cause, or a proxy's 407.
  Result<HopEnd> run(const HopRequest& request, AnswerBody& body);

  // What libcurl's callbacks see (hop_transfer.cpp).
  struct State;

 private:
  explicit HopTransfer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovran::http
