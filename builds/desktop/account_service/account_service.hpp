// The one way to the account service: a single HTTP call per function
// call, with its own client (a libcurl easy handle), its own total
// time-out, redirects, compressed responses, certificate verification and
// proxies from the environment. Only http and https are spoken.
#pragma once

#include <string>

namespace tovran::account_service {

enum class Method { Get, Post };

struct Request {
  Method method = Method::Get;
  std::string url;
  // Sent when `method` is Post, with "Content-Type: application/json".
  std::string jsonBody;
  // When not empty: "Authorization: Bearer <token>".
  std::string bearerToken;
  // Total time-out covering connection, redirects, request, headers and body.
  long timeoutMs = 8000;
};

// The result of a call. Either no response arrived (`error` holds a text
// such as `Get "URL": cause`), or a response did: its status and the body
// bytes read, which may be cut short by a read failure, by the time-out or
// by the body cap; a cut-short body is not an error.
struct Outcome {
  bool hasResponse = false;
  long status = 0;
  std::string body;
  std::string error;
};

// Decoded bodies are cut off at this many bytes.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

Outcome call(const Request& request);

}  // namespace tovran::account_service
