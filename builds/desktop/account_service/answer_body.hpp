// The body of the final answer as it arrives, and the one judgement of
// whether it arrived whole. An answer counts only when its body is
// complete: the HTTP client's transfer ended without error (the declared
// length reached, the last chunk read, the stream not reset, within the
// time-out), a compressed body's stream reached its end with nothing
// after it, and the decoded body stayed within the cap. The decoded
// pieces go to a body sink as they come; the call succeeds only when
// finish() says the body was whole, so a partial body cannot become an
// answer.
//
// The program asks for gzip and deflate (content_coding.hpp) and decodes
// them itself (inflater.hpp), because the HTTP client does not report a
// compressed stream that stops short when the transfer itself ended well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account_service/body_sink.hpp"
#include "account_service/inflater.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

// Decoded bodies longer than this fail the call; reading stops there.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

class AnswerBody {
 public:
  explicit AnswerBody(BodySink& sink);
  ~AnswerBody();
  AnswerBody(const AnswerBody&) = delete;
  AnswerBody& operator=(const AnswerBody&) = delete;

  // The final answer's head has arrived: its status, its Content-Encoding
  // list and the length that frames its body (none when chunked or not
  // declared). The sink starts. False when none of the body is to be
  // read: its declared length is past the cap.
  bool begin(long status, std::string_view contentEncoding,
             std::optional<std::uint64_t> declaredLength);

  // Takes the next bytes of the body as they arrived. False once reading
  // must stop: the cap is passed, a compressed stream does not decode or
  // has bytes after its end, the body's coding is not one the program
  // decodes, or the sink stopped; stopCause() says which.
  bool take(std::string_view bytes);

  // Why reading stopped; empty while it goes on.
  const std::string& stopCause() const { return stopCause_; }

  // Nothing, once the transfer ended without an error from the HTTP
  // client and the body is whole; or why it is not (reading stopped, or
  // the compressed stream ended before its end).
  Result<void> finish() const;

 private:
  bool append(std::string_view decoded);
  bool stop(std::string cause);

  BodySink& sink_;
  Result<ContentCoding> coding_ = ContentCoding::Identity;
  std::unique_ptr<Inflater> inflater_;  // once compressed bytes came
  std::size_t decodedBytes_ = 0;
  std::string stopCause_;
};

}  // namespace tovran::account_service
