// The body of an answer as it arrives, and the one judgement of whether it
// arrived whole. An answer counts only when its body is complete: the
// HTTP client's transfer ended without error (the declared length
// reached, the last chunk read, the stream not reset, within the time-out),
// a compressed body's stream reached its end, and the decoded body stayed
// within the cap. The decoded pieces go to a body sink as they come; the
// call succeeds only when finish() says the body was whole, so a partial
// body cannot become an answer.
//
// The program asks for gzip and deflate (Accept-Encoding: deflate, gzip)
// and decodes them itself, with zlib, because the HTTP client does not
// report a compressed stream that stops short when the transfer itself
// ended well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "account_service/body_sink.hpp"
#include "account_service/header_reader.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

// Decoded bodies longer than this fail the call; reading stops there.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

// What Accept-Encoding offers: the codings AnswerBody decodes.
inline constexpr char kAcceptedCodings[] = "deflate, gzip";

class AnswerBody {
 public:
  explicit AnswerBody(BodySink& sink);
  ~AnswerBody();
  AnswerBody(const AnswerBody&) = delete;
  AnswerBody& operator=(const AnswerBody&) = delete;

  // Takes the next bytes of the body as they arrived, under the header
  // block `head`. False once reading must stop: the cap is passed, a
  // compressed stream does not decode, or the body's coding is not one the
  // program decodes; stopCause() says which.
  bool take(const HeaderReader& head, std::string_view bytes);

  // Why reading stopped; empty while it goes on.
  const std::string& stopCause() const { return stopCause_; }

  // The answer's status, once its transfer ended without an error from
  // the HTTP client; or why the body is not whole (reading stopped, or the
  // compressed stream ended before its end).
  Result<long> finish(const HeaderReader& head);

 private:
  class Decoder;

  bool start(const HeaderReader& head);
  bool append(std::string_view decoded);
  bool stop(std::string cause);

  BodySink& sink_;
  bool started_ = false;
  std::unique_ptr<Decoder> decoder_;  // null for a body sent as it is
  std::size_t decodedBytes_ = 0;
  std::string stopCause_;
};

}  // namespace tovran::account_service
