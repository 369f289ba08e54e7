#include "account_service/answer_body.hpp"

namespace tovran::account_service {

namespace {

// The cause of a body past the cap: it names the limit.
std::string capCause() {
  return "answer body larger than the limit of 64 MiB (" + std::to_string(kMaxBodyBytes) +
         " bytes)";
}

}  // namespace

AnswerBody::AnswerBody(BodySink& sink) : sink_(sink) {}
AnswerBody::~AnswerBody() = default;

bool AnswerBody::stop(std::string cause) {
  stopCause_ = std::move(cause);
  return false;
}

bool AnswerBody::begin(long status, std::string_view contentEncoding,
                       std::optional<std::uint64_t> declaredLength) {
  sink_.start(status);
  // A coding that is not decoded fails at the body's first byte: an
  // answer without a body has nothing to decode.
  coding_ = contentCodingOf(contentEncoding);
  // Longer than the cap by its own account: no need to read any of it.
  if (coding_ && coding_.value() == ContentCoding::Identity &&
      declaredLength.value_or(0) > kMaxBodyBytes) {
    return stop(capCause());
  }
  return true;
}

bool AnswerBody::append(std::string_view decoded) {
  if (decoded.size() > kMaxBodyBytes - decodedBytes_) {
    // Reading stops at the cap; what was read is dropped with the call.
    return stop(capCause());
  }
  decodedBytes_ += decoded.size();
  if (!sink_.take(decoded)) {
    std::string cause = sink_.stopCause();
    return stop(cause.empty() ? "the answer's body was not taken" : std::move(cause));
  }
  return true;
}

bool AnswerBody::take(std::string_view bytes) {
  if (!stopCause_.empty()) return false;
  if (bytes.empty()) return true;
  if (!coding_) return stop(coding_.error());
  if (coding_.value() == ContentCoding::Identity) return append(bytes);
  if (!inflater_) {
    Result<std::unique_ptr<Inflater>> opened =
        Inflater::open(coding_.value(), [this](std::string_view piece) { return append(piece); });
    if (!opened) return stop(opened.error());
    inflater_ = std::move(opened.value());
  }
  std::string error = inflater_->inflate(bytes);
  if (!stopCause_.empty()) return false;
  if (!error.empty()) return stop(std::move(error));
  return true;
}

Result<void> AnswerBody::finish() const {
  if (!stopCause_.empty()) return fail(stopCause_);
  // A compressed body that began must have reached its stream's end; an
  // empty one (as with 204 or a HEAD-like answer) is an empty body.
  if (inflater_ && !inflater_->ended()) {
    return fail(std::string("the body's ") + inflater_->name() + " stream is cut short");
  }
  return {};
}

}  // namespace tovran::account_service
