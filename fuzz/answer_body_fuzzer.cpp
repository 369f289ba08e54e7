// The body of a final answer as the HTTP client hands it over
// (answer_body, inflater, content_coding).
//
// The input's first byte picks the size of the pieces the body is handed
// over in, its second the Content-Encoding list from a small table; the
// rest is the body.
// Properties:
//  - a stop has its cause, and a stopped body never becomes an answer;
//  - what the sink took of an answer is at most 64 MiB;
//  - with no content coding, an answer is exactly the bytes handed over;
//  - handing the body over in other pieces gives the same verdict and
//    the same decoded bytes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "http/answer_body.hpp"
#include "http/whole_body.hpp"
#include "property.hpp"

namespace tovran::fuzz {
namespace {

using namespace http;

constexpr std::string_view kCodings[] = {
    "", "identity", "gzip", "x-gzip", "deflate", "identity, gzip", "br", "gzip, gzip",
};

struct Verdict {
  bool whole;
  std::string body;
};

Verdict read(std::string_view coding, std::string_view body, std::size_t piece) {
  WholeBody whole;
  AnswerBody answer(whole);
  Result<void> going = answer.begin(200, coding, std::nullopt);
  for (std::size_t at = 0; at < body.size() && going; at += piece) {
    going = answer.take(body.substr(at, piece));
  }
  const auto context = [&] { return printable(body); };
  require(going || !going.error().empty(), "a stop has its cause", context);
  const bool complete = going && answer.finish().ok();
  return {complete, whole.takeText()};
}

void check(std::string_view input) {
  const std::size_t piece = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 64 + 1;
  const std::string_view coding =
      input.size() < 2 ? kCodings[0]
                       : kCodings[static_cast<unsigned char>(input[1]) % std::size(kCodings)];
  const std::string_view body = input.size() < 2 ? std::string_view() : input.substr(2);
  const auto context = [&] { return std::string(coding) + " | " + printable(body); };

  const Verdict inPieces = read(coding, body, piece);
  const Verdict atOnce = read(coding, body, body.size() + 1);
  require(inPieces.whole == atOnce.whole, "the same verdict in any pieces", context);
  if (!inPieces.whole) return;
  require(inPieces.body == atOnce.body, "the same body in any pieces", context);
  require(inPieces.body.size() <= kMaxBodyBytes, "at most 64 MiB", context);
  if (coding.empty() || coding == "identity") {
    require(inPieces.body == body, "a body sent as it is arrives as it is", context);
  }
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovran::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
