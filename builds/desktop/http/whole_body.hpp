// A body sink that gathers the whole decoded body into one string, for
// an answer whose text is needed as it came (a sign-in's, for the text
// of its refusal). The transfer keeps the body within its cap,
// so the string never grows past it.
#pragma once

#include <string>
#include <string_view>

#include "http/body_sink.hpp"

namespace tovran::http {

class WholeBody final : public BodySink {
 public:
  void start(long /*status*/) override { text_.clear(); }
  Result<void> take(std::string_view decoded) override {
    text_.append(decoded);
    return {};
  }

  // The body gathered so far; whole once the call that fed it succeeded.
  const std::string& text() const { return text_; }
  std::string takeText() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace tovran::http
