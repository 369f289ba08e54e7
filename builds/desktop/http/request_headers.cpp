/*
 * Builds the header list line by line, noting a failed append in a flag that is tested once before
 * the list is handed over.
 */
#include "http/request_headers.hpp"

#include "http/content_coding.hpp"

namespace tovran::http {

Result<HeaderList> requestHeaders(const CurlApi& api, Method method, const std::string& token) {
  HeaderList headers(nullptr, SlistDeleter{&api});
  bool complete = true;
  const auto add = [&headers, &api, &complete](const std::string& line) {
    curl_slist* next = api.slist_append(headers.get(), line.c_str());
    // A failed append leaves the old list intact and still owned by `headers`, which frees it.
    if (next == nullptr) {
      complete = false;
      return;
    }
    (void)headers.release();  // now part of `next`
    headers.reset(next);
  };
  add(std::string("Accept-Encoding: ") + kAcceptedCodings);
  // To libcurl, a name with nothing after the colon removes its own header.
  add("Accept:");
  if (method == Method::Post) {
    add("Content-Type: application/json");
    add("Expect:");
  }
  if (!token.empty()) add("Authorization: Bearer " + token);
  if (!complete) return fail(std::string("could not make the request's header lines"));
  return headers;
}

}  // namespace tovran::http
