// Reads the header lines of a response as the HTTP client hands them over,
// one at a time with their line ends, and keeps what the call needs of
// the block seen last: its status, whether its blank line arrived, its
// Location, its declared length and its content codings. A new status line
// ("HTTP/...") starts a new block (an interim 1xx answer, a redirect, a
// proxy's answer to CONNECT).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovran::account_service {

class HeaderReader {
 public:
  void takeLine(std::string_view line);

  // The status code of the status line, 0 when it held none (at most
  // three digits are read).
  long status() const { return status_; }
  // Whether the block's blank line arrived.
  bool complete() const { return complete_; }
  // The first Location's value without the white space around it; empty
  // when there was none.
  const std::string& location() const { return location_; }
  // The Content-Length, when the block declared one of digits only.
  std::optional<std::uint64_t> contentLength() const { return contentLength_; }
  // Every Content-Encoding value, in order, joined with ",".
  const std::string& contentEncoding() const { return contentEncoding_; }

 private:
  long status_ = 0;
  bool complete_ = false;
  bool hasLocation_ = false;
  std::string location_;
  std::optional<std::uint64_t> contentLength_;
  std::string contentEncoding_;
};

}  // namespace tovran::account_service
