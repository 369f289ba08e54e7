#include "account_service/zlib_library.hpp"

#include <optional>

#include "platform/process/shared_library.hpp"

namespace tovran::account_service {

namespace {

constexpr const char* kSoname = "libz.so.1";

struct Loaded {
  std::optional<ZlibApi> api;
  std::string error;
};

Loaded load() {
  Loaded result;
  const Result<void*> opened = openSharedLibrary(kSoname);
  if (!opened) {
    result.error = opened.error();
    return result;
  }
  void* library = opened.value();
  ZlibApi api{};
  if (!bindFunction(library, "inflateInit2_", api.init) ||
      !bindFunction(library, "inflateReset2", api.reset) ||
      !bindFunction(library, "inflate", api.run) || !bindFunction(library, "inflateEnd", api.end)) {
    result.error = lacksFunction(kSoname);
    return result;
  }
  result.api = api;
  return result;
}

}  // namespace

const ZlibApi* loadZlib(std::string& error) {
  // Loaded once per process; immutable afterwards.
  static const Loaded loaded = load();
  if (!loaded.api) {
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.api;
}

}  // namespace tovran::account_service
