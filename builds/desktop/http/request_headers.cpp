#include "http/request_headers.hpp"

#include "http/content_coding.hpp"

namespace tovran::http {

HeaderList requestHeaders(const CurlApi& api, Method method, const std::string& token) {
  HeaderList headers(nullptr, SlistDeleter{&api});
  const auto add = [&headers, &api](const std::string& line) {
    curl_slist* next = api.slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      headers.release();
      headers.reset(next);
    }
  };
  add(std::string("Accept-Encoding: ") + kAcceptedCodings);
  add("Accept:");
  if (method == Method::Post) {
    add("Content-Type: application/json");
    add("Expect:");
  }
  if (!token.empty()) add("Authorization: Bearer " + token);
  return headers;
}

}  // namespace tovran::http
