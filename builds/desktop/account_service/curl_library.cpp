/*
 * Opens libcurl at run time, binds the functions the service calls into a table and runs the
 * library's global start-up. The outcome, table or error text, is kept in a function-local static,
 * so a failed load is not retried: later calls get the same error again.
 */
#include "account_service/curl_library.hpp"

#include <optional>

#include "platform/process/shared_library.hpp"

namespace tovran::account_service {

namespace {

constexpr const char* kSoname = "libcurl.so.4";

struct Loaded {
  // Empty unless opening, binding and global start-up all succeeded; `error` then holds the
  // reason.
  std::optional<CurlApi> api;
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
  CurlApi api{};
  // Kept out of CurlApi because only this function calls it.
  decltype(&curl_global_init) globalInit = nullptr;
  // The chain stops at the first symbol that fails to bind, and a partly filled table is never
  // handed out.
  const bool ok = bindFunction(library, "curl_global_init", globalInit) &&
                  bindFunction(library, "curl_easy_init", api.easy_init) &&
                  bindFunction(library, "curl_easy_cleanup", api.easy_cleanup) &&
                  bindFunction(library, "curl_easy_setopt", api.easy_setopt) &&
                  bindFunction(library, "curl_easy_perform", api.easy_perform) &&
                  bindFunction(library, "curl_easy_getinfo", api.easy_getinfo) &&
                  bindFunction(library, "curl_easy_strerror", api.easy_strerror) &&
                  bindFunction(library, "curl_slist_append", api.slist_append) &&
                  bindFunction(library, "curl_slist_free_all", api.slist_free_all) &&
                  bindFunction(library, "curl_easy_header", api.easy_header);
  if (!ok) {
    result.error = lacksFunction(kSoname);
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
    // Written only on failure; on success the caller's text is left untouched.
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.api;
}

}  // namespace tovran::account_service
