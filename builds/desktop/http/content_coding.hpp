// The content codings of an answer's body: which one its Content-Encoding
// list names, and which ones the program asks for and decodes.
#pragma once

#include <string_view>

#include "common/result.hpp"

namespace tovran::http {

// What Accept-Encoding offers: the codings the program decodes.
inline constexpr char kAcceptedCodings[] = "deflate, gzip";

enum class ContentCoding { Identity, Gzip, Deflate };

// The coding of a body from its Content-Encoding list (every value, in
// order, joined with ","): "identity" entries count for nothing; one gzip
// (or x-gzip) or deflate is that coding, in any letter case. Anything
// else, two codings stacked among them, fails with
// `unsupported content encoding "NAME"`.
Result<ContentCoding> contentCodingOf(std::string_view list);

}  // namespace tovran::http
