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
#include <string_view>

#include "common/result.hpp"
#include "http/body_sink.hpp"
#include "http/inflater.hpp"

namespace tovran::http {

// Decoded bodies longer than this fail the call; reading stops there.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

// The length a head declares when its digits say more than 64 bits hold.
inline constexpr std::uint64_t kLengthPast64Bits = UINT64_MAX;

class AnswerBody {
 public:
  explicit AnswerBody(BodySink& sink);
  ~AnswerBody();
  AnswerBody(const AnswerBody&) = delete;
  AnswerBody& operator=(const AnswerBody&) = delete;

  // The final answer's head has arrived: its status, its Content-Encoding
  // list and the length that frames its body (none when chunked or not
  // declared; kLengthPast64Bits for one that does not fit). The sink
  // starts. A failure when none of the body is to be read: its declared
  // length is past 64 bits, or past the cap for a body not compressed.
  Result<void> begin(long status, std::string_view contentEncoding,
                     std::optional<std::uint64_t> declaredLength);

  // Takes the next bytes of the body as they arrived. A failure once
  // reading must stop: the cap is passed, a compressed stream does not
  // decode or has bytes after its end, the body's coding is not one the
  // program decodes, or the sink failed. Nothing is to be taken after
  // a failure.
  Result<void> take(std::string_view bytes);

  // Nothing, once the transfer ended without an error from the HTTP
  // client and every take() went well, when the body is whole; or why it
  // is not (the compressed stream ended before its end).
  Result<void> finish() const;

 private:
  Result<void> append(std::string_view decoded);

  BodySink& sink_;
  Result<ContentCoding> coding_ = ContentCoding::Identity;
  std::unique_ptr<Inflater> inflater_;  // once compressed bytes came
  std::size_t decodedBytes_ = 0;
};

}  // namespace tovran::http
