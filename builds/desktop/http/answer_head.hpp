// What the program acts on in the head of an answer, as libcurl read it:
// the status, the Location, the content codings and the length that
// frames the body. Nothing here reads the head's bytes again; the values
// come from libcurl (CURLINFO_RESPONSE_CODE and curl_easy_header over the
// header fields only, so neither a 1xx's fields, a CONNECT answer's nor a
// trailer's ever count). Where libcurl takes an answer that the program
// does not, the head is refused: Content-Length values that differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "http/curl_library.hpp"

namespace tovran::http {

struct AnswerHead {
  long status = 0;
  // The first Location's value as libcurl keeps it; empty when none.
  std::string location;
  // Every Content-Encoding value, in order, joined with ",".
  std::string contentEncoding;
  // The Content-Length that frames the body; none when the body is
  // chunked (chunked framing overrides a length) or none was declared;
  // kLengthPast64Bits (answer_body.hpp) when its digits do not fit.
  std::optional<std::uint64_t> contentLength;
};

// The head of the answer whose blank line libcurl has just handed over on
// `handle` (from the header callback); or `conflicting Content-Length`
// when the head declares lengths that differ without chunked framing to
// override them (a repeated identical value is one value).
Result<AnswerHead> readAnswerHead(const CurlApi& api, CURL* handle);

}  // namespace tovran::http
