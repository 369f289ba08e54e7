#include "account_service/header_reader.hpp"

#include <limits>

namespace tovran::account_service {

namespace {

// The value of a header line `name: value` whose name is `name` in any
// letter case, without the white space around it and the line end.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != name[i]) return std::nullopt;
  }
  std::string_view value = line.substr(name.size() + 1);
  const std::size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string_view();
  value.remove_prefix(first);
  return value.substr(0, value.find_last_not_of(" \t\r\n") + 1);
}

constexpr std::size_t kMaxCodingList = 4096;

}  // namespace

void HeaderReader::takeLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    *this = HeaderReader();
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return;
    for (std::size_t i = sp + 1; i < line.size() && i < sp + 4; ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      status_ = status_ * 10 + (line[i] - '0');
    }
    return;
  }
  if (line == "\r\n" || line == "\n") {
    complete_ = true;
  } else if (const auto location = valueOf(line, "location")) {
    // An empty Location names nothing to follow; the first one counts.
    if (!hasLocation_ && !location->empty()) {
      location_ = *location;
      hasLocation_ = true;
    }
  } else if (const auto length = valueOf(line, "content-length")) {
    std::uint64_t n = 0;
    bool digits = !length->empty();
    for (const char c : *length) {
      if (c < '0' || c > '9' || n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
        digits = false;
        break;
      }
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) contentLength_ = n;
  } else if (const auto coding = valueOf(line, "content-encoding")) {
    // Past a few kilobytes the list names nothing the program decodes,
    // and it stays unrecognised.
    if (!coding->empty() && contentEncoding_.size() < kMaxCodingList) {
      if (!contentEncoding_.empty()) contentEncoding_ += ',';
      contentEncoding_.append(*coding);
    }
  }
}

}  // namespace tovran::account_service
