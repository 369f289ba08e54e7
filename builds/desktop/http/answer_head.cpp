#include "http/answer_head.hpp"

#include <string_view>

#include "http/answer_body.hpp"

namespace tovran::http {

namespace {

// The values of every header field `name` of the latest request's head,
// in order, handed to `each`.
template <typename Each>
void forEachValue(const CurlApi& api, CURL* handle, const char* name, const Each& each) {
  curl_header* field = nullptr;
  if (api.easy_header(handle, name, 0, CURLH_HEADER, -1, &field) != CURLHE_OK) return;
  const std::size_t amount = field->amount;
  each(std::string_view(field->value));
  for (std::size_t i = 1; i < amount; ++i) {
    if (api.easy_header(handle, name, i, CURLH_HEADER, -1, &field) == CURLHE_OK) {
      each(std::string_view(field->value));
    }
  }
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A length of digits only, as libcurl frames by it, kLengthPast64Bits for
// one whose digits say more than 64 bits hold (libcurl would then read
// the body to the connection's end, as if none were declared); none
// otherwise (libcurl then reads the body to the connection's end or
// fails the transfer).
std::optional<std::uint64_t> lengthOf(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  bool past64Bits = false;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (kLengthPast64Bits - digit) / 10) past64Bits = true;
    n = past64Bits ? kLengthPast64Bits : n * 10 + digit;
  }
  return n;
}

}  // namespace

Result<AnswerHead> readAnswerHead(const CurlApi& api, CURL* handle) {
  AnswerHead head;
  if (api.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status) != CURLE_OK) head.status = 0;

  curl_header* location = nullptr;
  if (api.easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
    head.location = trimmed(location->value);
  }

  forEachValue(api, handle, "Content-Encoding", [&head](std::string_view value) {
    if (value.empty()) return;
    if (!head.contentEncoding.empty()) head.contentEncoding += ',';
    head.contentEncoding.append(value);
  });

  // Chunked (any Transfer-Encoding) framing overrides a length, which then
  // is never looked at (RFC 9112, section 6.3).
  curl_header* transferEncoding = nullptr;
  if (api.easy_header(handle, "Transfer-Encoding", 0, CURLH_HEADER, -1, &transferEncoding) ==
      CURLHE_OK) {
    return head;
  }
  // Every Content-Length value, each line a list of values, must be the
  // same one.
  std::optional<std::string_view> first;
  bool conflicting = false;
  forEachValue(api, handle, "Content-Length", [&](std::string_view line) {
    while (true) {
      const std::size_t comma = line.find(',');
      const std::string_view value = trimmed(line.substr(0, comma));
      if (!first) first = value;
      if (value != *first) conflicting = true;
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
  });
  if (conflicting) return fail(std::string("conflicting Content-Length"));
  if (first) head.contentLength = lengthOf(*first);
  return head;
}

}  // namespace tovran::http
