// The header lines of one request, as libcurl takes them: the codings the
// program decodes, none of libcurl's Accept, the JSON content type with a
// POST (and no "Expect: 100-continue"), and the token when it goes along.
#pragma once

#include <memory>
#include <string>

#include "common/result.hpp"
#include "http/curl_library.hpp"
#include "http/redirect_policy.hpp"

namespace tovran::http {

// A libcurl header list, freed through the loaded library.
struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The header lines of a request with `method`, with "Authorization:
// Bearer <token>" when `token` is not empty; or why they could not all be
// made (a request is never sent with some of them missing).
Result<HeaderList> requestHeaders(const CurlApi& api, Method method, const std::string& token);

}  // namespace tovran::http
