#include "http/answer_body.hpp"

#include <string>

namespace tovran::http {

namespace {

// The failure of a body past the cap: it names the limit.
Failure<std::string> pastTheCap() {
  return fail("answer body larger than the limit of 64 MiB (" + std::to_string(kMaxBodyBytes) +
              " bytes)");
}

}  // namespace

AnswerBody::AnswerBody(BodySink& sink) : sink_(sink) {}
AnswerBody::~AnswerBody() = default;

Result<void> AnswerBody::begin(long status, std::string_view contentEncoding,
                               std::optional<std::uint64_t> declaredLength) {
  sink_.start(status);
  // A coding that is not decoded fails at the body's first byte: an
  // answer without a body has nothing to decode.
  coding_ = contentCodingOf(contentEncoding);
  // Longer than the cap by its own account: no need to read any of it. A
  // length past 64 bits is past it whatever the coding.
  const std::uint64_t declared = declaredLength.value_or(0);
  const bool identity = coding_ && coding_.value() == ContentCoding::Identity;
  if (declared == kLengthPast64Bits || (identity && declared > kMaxBodyBytes)) {
    return pastTheCap();
  }
  return {};
}

Result<void> AnswerBody::append(std::string_view decoded) {
  if (decoded.size() > kMaxBodyBytes - decodedBytes_) {
    // Reading stops at the cap; what was read is dropped with the call.
    return pastTheCap();
  }
  decodedBytes_ += decoded.size();
  return sink_.take(decoded);
}

Result<void> AnswerBody::take(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (!coding_) return fail(coding_.error());
  if (coding_.value() == ContentCoding::Identity) return append(bytes);
  if (!inflater_) {
    Result<std::unique_ptr<Inflater>> opened = Inflater::open(coding_.value());
    if (!opened) return fail(opened.error());
    inflater_ = std::move(opened.value());
  }
  inflater_->feed(bytes);
  for (;;) {
    const Result<std::string_view> piece = inflater_->pull();
    if (!piece) return fail(piece.error());
    if (piece.value().empty()) return {};
    if (Result<void> taken = append(piece.value()); !taken) return taken;
  }
}

Result<void> AnswerBody::finish() const {
  // A compressed body that began must have reached its stream's end; an
  // empty one (as with 204 or a HEAD-like answer) is an empty body.
  if (inflater_ && !inflater_->ended()) {
    return fail(std::string("the body's ") + inflater_->name() + " stream is cut short");
  }
  return {};
}

}  // namespace tovran::http
