#include "account_service/curl_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace tovran::account_service {

namespace {

constexpr const char* kSoname = "libcurl.so.4";

template <typename F>
bool bind(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

struct Loaded {
  std::optional<CurlApi> api;
  std::string error;
};

Loaded load() {
  Loaded result;
  void* library = dlopen(kSoname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    result.error = why != nullptr ? why : "cannot load libcurl";
    return result;
  }
  CurlApi api{};
  decltype(&curl_global_init) globalInit = nullptr;
  const bool ok = bind(library, "curl_global_init", globalInit) &&
                  bind(library, "curl_easy_init", api.easy_init) &&
                  bind(library, "curl_easy_cleanup", api.easy_cleanup) &&
                  bind(library, "curl_easy_setopt", api.easy_setopt) &&
                  bind(library, "curl_easy_perform", api.easy_perform) &&
                  bind(library, "curl_easy_getinfo", api.easy_getinfo) &&
                  bind(library, "curl_easy_strerror", api.easy_strerror) &&
                  bind(library, "curl_slist_append", api.slist_append) &&
                  bind(library, "curl_slist_free_all", api.slist_free_all);
  if (!ok) {
    result.error = std::string(kSoname) + " lacks a function this program needs";
    return result;
  }
  // Once per process, before any handle exists: the library's own
  // start-up (TLS and the rest) is then done here rather than implicitly.
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    result.error = std::string(kSoname) + " could not be initialised";
    return result;
  }
  result.api = api;
  return result;
}

}  // namespace

const CurlApi* loadCurl(std::string& error) {
  // Loaded once per process; immutable afterwards.
  static const Loaded loaded = load();
  if (!loaded.api) {
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.api;
}

}  // namespace tovran::account_service
