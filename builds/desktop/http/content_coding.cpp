/*
 * Walks a comma-separated list once, front to back, folding its entries into one coding and giving
 * up at the first it cannot accept.
 */
#include "http/content_coding.hpp"

#include <string>

#include "common/text.hpp"

namespace tovran::http {

Result<ContentCoding> contentCodingOf(std::string_view list) {
  ContentCoding coding = ContentCoding::Identity;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    const std::size_t first = entry.find_first_not_of(" \t");
    // Blank entries are skipped, so "gzip,," and ", gzip" both give Gzip; without this check npos
    // would reach the substr below, which throws.
    if (first == std::string_view::npos) continue;
    entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    const std::string name = text::toLower(entry);
    if (name == "identity") continue;
    const bool known = name == "gzip" || name == "x-gzip" || name == "deflate";
    // Two codings stacked are not decoded.
    if (!known || coding != ContentCoding::Identity) {
      return fail("unsupported content encoding \"" + name + "\"");
    }
    coding = name == "deflate" ? ContentCoding::Deflate : ContentCoding::Gzip;
  }
  return coding;
}

}  // namespace tovran::http
