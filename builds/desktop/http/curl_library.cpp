/*
 * Opens libcurl by its soname, looks up the functions of CurlApi by name and runs the global
 * start-up, so that a caller of loadCurl gets either a complete, initialised table or a failure.
 */
#include "http/curl_library.hpp"

#include "platform/process/shared_library.hpp"

namespace tovran::http {

namespace {

constexpr const char* kSoname = "libcurl.so.4";

Result<CurlApi> bindCurl(void* library) {
  CurlApi api{};
  // Held in a local because nothing after the start-up calls it. decltype only reads the type from
  // the header, so naming the function here makes no link-time reference to libcurl.
  decltype(&curl_global_init) globalInit = nullptr;
  // The chain stops at the first name that cannot be bound, and the check after it then drops the
  // whole table, so no caller meets a half-filled one.
  const bool ok = bindFunction(library, "curl_global_init", globalInit) &&
                  bindFunction(library, "curl_easy_init", api.easy_init) &&
                  bindFunction(library, "curl_easy_cleanup", api.easy_cleanup) &&
                  bindFunction(library, "curl_easy_setopt", api.easy_setopt) &&
                  bindFunction(library, "curl_easy_perform", api.easy_perform) &&
                  bindFunction(library, "curl_easy_getinfo", api.easy_getinfo) &&
                  bindFunction(library, "curl_easy_strerror", api.easy_strerror) &&
                  bindFunction(library, "curl_slist_append", api.slist_append) &&
                  bindFunction(library, "curl_slist_free_all", api.slist_free_all) &&
                  bindFunction(library, "curl_easy_header", api.easy_header) &&
                  bindFunction(library, "curl_url", api.url) &&
                  bindFunction(library, "curl_url_cleanup", api.url_cleanup) &&
                  bindFunction(library, "curl_url_dup", api.url_dup) &&
                  bindFunction(library, "curl_url_set", api.url_set) &&
                  bindFunction(library, "curl_url_get", api.url_get) &&
                  bindFunction(library, "curl_url_strerror", api.url_strerror) &&
                  bindFunction(library, "curl_free", api.free);
  if (!ok) return fail(lacksFunction(kSoname));
  // Once per process, before any handle exists: the library's own
  // start-up (TLS and the rest) is then done here rather than implicitly.
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return fail(std::string(kSoname) + " could not be initialised");
  }
  return api;
}

}  // namespace

Result<const CurlApi*> loadCurl() {
  return loadLibraryOnce<CurlApi, bindCurl>(kSoname);
}

}  // namespace tovran::http
