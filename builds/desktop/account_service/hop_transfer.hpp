// The transfer of one request of a call and its answer, with libcurl: the
// options every request shares (only http and https, no redirects of its
// own, certificate verification, proxies from the environment, the
// trusted certificates), the options of one request (URL, method, body,
// headers, the time left), and where the answer goes. The final answer's
// head is libcurl's reading (answer_head.hpp); interim 1xx heads pass,
// trailer fields change nothing. Once the head of a redirect or of a
// proxy's 407 is complete the transfer stops there, its body unread and
// its connection dropped; any other answer's body goes to the body
// reader (answer_body.hpp). Nothing here decides whether an answer is
// used.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account_service/answer_body.hpp"
#include "account_service/answer_head.hpp"
#include "account_service/curl_library.hpp"
#include "account_service/redirect_policy.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

// One request: its URL (checked by the one URL parser), method, body and
// token, and how long it may take.
struct HopRequest {
  const std::string& url;
  Method method;
  const std::string& jsonBody;     // sent with a POST, as application/json
  const std::string& bearerToken;  // sent when not empty
  long timeoutMs;
};

// How one request ended.
struct HopEnd {
  // The HTTP client's error text; empty when its transfer ended well or
  // was stopped on purpose after a redirect's or a 407's head.
  std::string clientError;
  bool timedOut = false;
  // A proxy answered 407, to the request or to its tunnel's CONNECT.
  bool proxyWantsPassword = false;
  // Why the program refused the final answer's head; empty when it did
  // not.
  std::string headRefusal;
  // The final answer's head, once it arrived whole.
  std::optional<AnswerHead> head;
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
  // is a redirect or a 407. A refused option's text, when one was refused.
  Result<HopEnd> run(const HopRequest& request, AnswerBody& body);

  // What libcurl's callbacks see (hop_transfer.cpp).
  struct State;

 private:
  explicit HopTransfer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovran::account_service
