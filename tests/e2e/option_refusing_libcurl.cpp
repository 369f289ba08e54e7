// A stand-in for libcurl.so.4 that the program loads instead of the real
// library when LD_LIBRARY_PATH names its directory. Every call goes on to
// the real library, except that curl_easy_setopt refuses the one option
// whose number TOVRAN_TEST_REFUSED_OPTION holds, as a libcurl that lacks
// it would: so a test can show what the program does when an option it
// relies on is not taken.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>

#ifndef TOVRAN_REAL_LIBCURL
#error "TOVRAN_REAL_LIBCURL must name the real libcurl.so.4"
#endif

namespace {

void* realLibrary() {
  static void* const library = dlopen(TOVRAN_REAL_LIBCURL, RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <typename F>
F real(const char* name) {
  void* library = realLibrary();
  return library == nullptr ? nullptr : reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

#define TOVRAN_FORWARD(name, result, params, args)      \
  extern "C" result name params {                       \
    static const auto f = real<decltype(&name)>(#name); \
    return f args;                                      \
  }

TOVRAN_FORWARD(curl_global_init, CURLcode, (long flags), (flags))
TOVRAN_FORWARD(curl_easy_init, CURL*, (), ())
TOVRAN_FORWARD(curl_easy_cleanup, void, (CURL * h), (h))
TOVRAN_FORWARD(curl_easy_perform, CURLcode, (CURL * h), (h))
TOVRAN_FORWARD(curl_easy_strerror, const char*, (CURLcode code), (code))
TOVRAN_FORWARD(curl_slist_append, curl_slist*, (curl_slist * list, const char* s), (list, s))
TOVRAN_FORWARD(curl_slist_free_all, void, (curl_slist * list), (list))
TOVRAN_FORWARD(curl_easy_header, CURLHcode,
               (CURL * h, const char* name, size_t index, unsigned int origin, int request,
                curl_header** out),
               (h, name, index, origin, request, out))
TOVRAN_FORWARD(curl_url, CURLU*, (), ())
TOVRAN_FORWARD(curl_url_set, CURLUcode,
               (CURLU * u, CURLUPart part, const char* content, unsigned int flags),
               (u, part, content, flags))
TOVRAN_FORWARD(curl_url_get, CURLUcode,
               (CURLU * u, CURLUPart part, char** content, unsigned int flags),
               (u, part, content, flags))
TOVRAN_FORWARD(curl_url_cleanup, void, (CURLU * u), (u))
TOVRAN_FORWARD(curl_url_dup, CURLU*, (CURLU * u), (u))
TOVRAN_FORWARD(curl_url_strerror, const char*, (CURLUcode code), (code))
TOVRAN_FORWARD(curl_free, void, (void* p), (p))

extern "C" CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  static const auto f = real<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);  // every CURLINFO takes a pointer
  va_end(ap);
  return f(h, info, out);
}

extern "C" CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  static const auto f = real<decltype(&curl_easy_setopt)>("curl_easy_setopt");
  va_list ap;
  va_start(ap, option);
  CURLcode rc = CURLE_UNKNOWN_OPTION;
  const char* refused = std::getenv("TOVRAN_TEST_REFUSED_OPTION");
  if (refused != nullptr && std::atol(refused) == static_cast<long>(option)) {
    // Refused, as a library that does not know the option would.
  } else if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = f(h, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = f(h, option, va_arg(ap, void*));  // texts, pointers and functions
  } else {
    rc = f(h, option, va_arg(ap, curl_off_t));
  }
  va_end(ap);
  return rc;
}
