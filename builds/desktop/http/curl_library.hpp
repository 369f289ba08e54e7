// libcurl, loaded when the first request is about to be made rather than
// when the program starts: commands that make no request never pay for
// loading it and the many libraries it pulls in.
#pragma once

#include <curl/curl.h>

#include "common/result.hpp"

namespace tovran::http {

// The few libcurl functions the transport uses: the easy interface for
// the transfer, the header API for the head, the URL API for every URL.
struct CurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_easy_header) easy_header;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_dup) url_dup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_strerror) url_strerror;
  decltype(&curl_free) free;
};

// The loaded and initialised library (curl_global_init runs once, when it
// is loaded), or why it cannot be loaded.
// The library stays loaded until the process ends (libcurl and its TLS
// library register exit handlers of their own).
Result<const CurlApi*> loadCurl();

}  // namespace tovran::http
