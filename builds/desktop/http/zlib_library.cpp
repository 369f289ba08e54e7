/*
 * Resolves zlib's inflate functions from the shared library into one table of pointers, or fails
 * if any is absent.
 */
#include "http/zlib_library.hpp"

#include "platform/process/shared_library.hpp"

namespace tovran::http {

namespace {

constexpr const char* kSoname = "libz.so.1";

Result<ZlibApi> bindZlib(void* library) {
  ZlibApi api{};
  // In zlib.h inflateInit2 is a macro; the function itself has the trailing underscore.
  if (!bindFunction(library, "inflateInit2_", api.init) ||
      !bindFunction(library, "inflateReset2", api.reset) ||
      !bindFunction(library, "inflate", api.run) || !bindFunction(library, "inflateEnd", api.end)) {
    return fail(lacksFunction(kSoname));
  }
  return api;
}

}  // namespace

Result<const ZlibApi*> loadZlib() {
  return loadLibraryOnce<ZlibApi, bindZlib>(kSoname);
}

}  // namespace tovran::http
