// libcurl, loaded when the first request is about to be made rather than
// when the program starts: commands that make no request never pay for
// loading it and the many libraries it pulls in.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tovran::account_service {

// The few libcurl functions the account service uses.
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
};

// The loaded and initialised library (curl_global_init runs once, when it
// is loaded), or null with `error` set when it cannot be loaded.
// The library stays loaded until the process ends (libcurl and its TLS
// library register exit handlers of their own).
const CurlApi* loadCurl(std::string& error);

}  // namespace tovran::account_service
