// Bodies compressed the way a service sends them.
#pragma once

#include <string>
#include <string_view>

namespace tovran::support {

// zlib's window bits for each framing: gzip, zlib, and raw deflate.
inline constexpr int kGzipFraming = 31;
inline constexpr int kZlibFraming = 15;
inline constexpr int kRawDeflate = -15;

// `text` deflated at zlib's best compression in one stream, framed as
// `windowBits` says (one of the constants above). Empty only when zlib
// fails, which no framing ever gives for a real stream.
std::string compress(std::string_view text, int windowBits = kGzipFraming);

}  // namespace tovran::support
