/*
 * Compresses a text held whole in memory through one zlib stream, without a loop to refill input
 * or drain output.
 */
#include "compression.hpp"

#include <zlib.h>

namespace tovran::support {

std::string compress(std::string_view text, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  // Worst-case size for the framing set above, so one Z_FINISH call has room to end the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Tested after deflateEnd, so a failed stream's state is freed too.
  if (rc != Z_STREAM_END) return {};
  return out;
}

}  // namespace tovran::support
