// Answers as the HTTP client hands them over: header lines, then body
// bytes (header_reader, answer_body).
//
// The input is an answer's head and body: lines up to the first blank
// line go to the header reader one at a time (with their line ends), the
// rest is the body, handed over in pieces whose size the first byte picks.
// Properties:
//  - the status has at most three digits; a Location has no white space
//    at either end;
//  - a body that becomes an answer was not stopped, is at most 64 MiB,
//    and, with no content coding, is exactly the bytes handed over;
//  - a body that was stopped never becomes an answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "account_service/answer_body.hpp"
#include "account_service/header_reader.hpp"
#include "account_service/whole_body.hpp"
#include "property.hpp"

namespace tovran::fuzz {
namespace {

using namespace account_service;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void check(std::string_view input) {
  const std::size_t piece = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 64 + 1;
  HeaderReader head;
  std::string_view rest = input;
  while (!rest.empty() && !head.complete()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
    rest.remove_prefix(line.size());
    head.takeLine(line);
  }
  const auto context = [&] { return printable(input); };
  require(head.status() >= 0 && head.status() <= 999, "a status of three digits at most", context);
  const std::string& location = head.location();
  require(location.empty() || (!isSpace(location.front()) && !isSpace(location.back())),
          "a Location without white space around it", context);

  WholeBody whole;
  AnswerBody body(whole);
  bool going = true;
  for (std::size_t at = 0; at < rest.size() && going; at += piece) {
    going = body.take(head, rest.substr(at, piece));
  }
  require(going == body.stopCause().empty(), "a stop has its cause", context);
  const Result<long> answer = body.finish(head);
  if (!going) {
    require(!answer.ok(), "a stopped body is no answer", context);
    return;
  }
  if (!answer) return;
  require(whole.text().size() <= kMaxBodyBytes, "at most 64 MiB", context);
  require(answer.value() == head.status(), "the answer has the block's status", context);
  if (head.contentEncoding().empty()) {
    require(whole.text() == rest, "a body sent as it is arrives as it is", context);
  }
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovran::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
