#include "account_service/zlib_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace tovran::account_service {

namespace {

constexpr const char* kSoname = "libz.so.1";

template <typename F>
bool bind(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

struct Loaded {
  std::optional<ZlibApi> api;
  std::string error;
};

Loaded load() {
  Loaded result;
  void* library = dlopen(kSoname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    result.error = why != nullptr ? why : "cannot load zlib";
    return result;
  }
  ZlibApi api{};
  if (!bind(library, "inflateInit2_", api.init) || !bind(library, "inflateReset2", api.reset) ||
      !bind(library, "inflate", api.run) || !bind(library, "inflateEnd", api.end)) {
    result.error = std::string(kSoname) + " lacks a function this program needs";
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
