// zlib's inflater, opened on first use like libcurl (curl_library.hpp):
// libcurl links it, so by the time a body arrives it is already in the
// process and opening it costs nothing; commands that make no request
// never load it.
#pragma once

#include <zlib.h>

#include "common/result.hpp"

namespace tovran::http {

// The few zlib functions the body reader uses.
struct ZlibApi {
  decltype(&::inflateInit2_) init;
  decltype(&::inflateReset2) reset;
  decltype(&::inflate) run;
  decltype(&::inflateEnd) end;
};

// The loaded library, or why it cannot be loaded. It stays loaded until
// the process ends.
Result<const ZlibApi*> loadZlib();

}  // namespace tovran::http
