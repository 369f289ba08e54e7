#include "account_service/http_call.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "account_service/curl_library.hpp"
#include "common/huge_pages.hpp"
#include "common/text.hpp"

namespace tovran::account_service {

namespace {

// Owners of libcurl objects; they free through the loaded library.
struct EasyDeleter {
  const CurlApi* api;
  void operator()(CURL* h) const { api->easy_cleanup(h); }
};
struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* l) const { api->slist_free_all(l); }
};
struct UrlDeleter {
  const CurlApi* api;
  void operator()(CURLU* u) const { api->url_cleanup(u); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// What the callbacks gather while a transfer runs. It lives on the
// caller's stack for the whole transfer, so libcurl's pointers stay valid.
struct Transfer {
  std::string body;
  bool bodyCapped = false;
  // The header block seen last: its status, whether its blank line
  // arrived, and whether it named a Location.
  long blockStatus = 0;
  bool blockComplete = false;
  bool blockHasLocation = false;
  // The block's Content-Length, 0 when it named none.
  std::size_t blockLength = 0;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The declared length (up to the cap) is taken at once, so a long body
  // is not moved again and again as it grows.
  if (t->body.empty() && t->blockLength > n) {
    t->body.reserve(std::min(t->blockLength, kMaxBodyBytes));
    adviseHugePages(t->body.data(), t->body.capacity());
  }
  const std::size_t room = kMaxBodyBytes - t->body.size();
  if (n > room) {
    t->body.append(data, room);
    t->bodyCapped = true;
    return 0;  // stops the transfer like a read failure
  }
  t->body.append(data, n);
  return n;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->blockStatus = 0;
    t->blockComplete = false;
    t->blockHasLocation = false;
    t->blockLength = 0;
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long code = 0;
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
        if (code > 999) break;
      }
      t->blockStatus = code;
    }
  } else if (line == "\r\n" || line == "\n") {
    t->blockComplete = true;
  } else if (startsWithNoCase(line, "location:")) {
    t->blockHasLocation = true;
  } else if (startsWithNoCase(line, "content-length:")) {
    std::size_t length = 0;
    for (std::size_t i = 15; i < line.size(); ++i) {
      const char c = line[i];
      if (c == ' ' || c == '\t') continue;
      if (c < '0' || c > '9') break;
      length = length * 10 + static_cast<std::size_t>(c - '0');
      if (length > kMaxBodyBytes) break;
    }
    t->blockLength = length;
  }
  return n;
}

// Whether the last header block is a final response rather than an
// interim one or a redirect that was being followed.
bool finalResponseArrived(const Transfer& t) {
  if (!t.blockComplete || t.blockStatus < 200) return false;
  const long s = t.blockStatus;
  // libcurl follows every 3xx but 304 that names a Location.
  const bool followed = s >= 300 && s < 400 && s != 304 && t.blockHasLocation;
  return !followed;
}

// A double-quoted rendering of `s` in which control characters and bytes
// that are not UTF-8 are escaped, so an error text stays one clean line.
std::string quoteForMessage(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decodeUtf8(s.substr(i));
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (!d.valid || b < 0x20 || b == 0x7F) {
      const char* named = b == '\n' ? "\\n" : b == '\r' ? "\\r" : b == '\t' ? "\\t" : nullptr;
      if (named != nullptr) {
        out += named;
      } else {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      ++i;
      continue;
    }
    if (b == '"' || b == '\\') out += '\\';
    out.append(s.substr(i, d.length));
    i += d.length;
  }
  return out + "\"";
}

// The URL with any password in its user information masked.
std::string redactPassword(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  const std::size_t authStart = schemeEnd + 3;
  const std::size_t authEnd = url.find_first_of("/?#", authStart);
  const std::string_view authority = url.substr(authStart, authEnd - authStart);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = authority.find(':');
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  std::string out(url.substr(0, authStart + colon + 1));
  out += "xxxxx";
  out += url.substr(authStart + at);
  return out;
}

// The scheme of `url` when it begins with one (letters, digits, "+", "-",
// "." after a first letter, then ":"), else empty.
std::string_view schemeOf(std::string_view url) {
  if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) {
    return {};
  }
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return url.substr(0, i);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return {};
  }
  return {};
}

// Verification always stays on; only where the trusted certificates are
// read from is chosen. SSL_CERT_FILE and SSL_CERT_DIR are honoured as
// OpenSSL-based tools do. Otherwise the hashed certificate directory that
// libcurl was built with is used alone: it opens just the issuer's file,
// where the bundle would be parsed whole on every call.
void chooseTrustStore(const CurlApi& api, CURL* h) {
  const char* file = std::getenv("SSL_CERT_FILE");
  const char* dir = std::getenv("SSL_CERT_DIR");
  const bool hasFile = file != nullptr && *file != '\0';
  const bool hasDir = dir != nullptr && *dir != '\0';
  if (hasFile || hasDir) {
    api.easy_setopt(h, CURLOPT_CAINFO, hasFile ? file : nullptr);
    api.easy_setopt(h, CURLOPT_CAPATH, hasDir ? dir : nullptr);
    return;
  }
  char* builtInDir = nullptr;
  if (api.easy_getinfo(h, CURLINFO_CAPATH, &builtInDir) == CURLE_OK && builtInDir != nullptr &&
      *builtInDir != '\0') {
    api.easy_setopt(h, CURLOPT_CAINFO, nullptr);
  }
}

Failure<std::string> failed(std::string_view op, std::string_view url, std::string_view cause) {
  return fail(std::string(op) + " " + quoteForMessage(redactPassword(url)) + ": " +
              std::string(cause));
}

}  // namespace

Result<HttpResponse> httpCall(const HttpRequest& request) {
  const std::string_view op = request.method == Method::Post ? "Post" : "Get";
  const std::string& url = request.url;

  // Only http and https are spoken: anything else never reaches libcurl,
  // which could otherwise read local files or guess a scheme.
  const std::string scheme = text::toLower(schemeOf(url));
  if (scheme != "http" && scheme != "https") {
    return failed(op, url, "unsupported protocol scheme \"" + scheme + "\"");
  }

  std::string loadError;
  const CurlApi* api = loadCurl(loadError);
  if (api == nullptr) return failed(op, url, loadError);

  // A URL that does not parse is reported as such, before any I/O.
  {
    UrlHandle parsed(api->url(), UrlDeleter{api});
    if (!parsed) return failed(op, url, "out of memory");
    const CURLUcode rc = api->url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) return failed("parse", url, api->url_strerror(rc));
  }

  // A token with a line break or other control byte would let the session
  // file add headers of its own to the request: refuse it.
  for (const char c : request.bearerToken) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) {
      return failed(op, url, "invalid header field value for \"Authorization\"");
    }
  }

  EasyHandle easy(api->easy_init(), EasyDeleter{api});
  if (!easy) return failed(op, url, "could not create an HTTP client");
  CURL* h = easy.get();

  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  HeaderList headers(nullptr, SlistDeleter{api});
  const auto addHeader = [&headers, api](const std::string& line) {
    curl_slist* next = api->slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      headers.release();
      headers.reset(next);
    }
  };
  addHeader("Accept:");  // libcurl's default Accept header is not ours to send
  if (request.method == Method::Post) {
    addHeader("Content-Type: application/json");
    addHeader("Expect:");
  }
  if (!request.bearerToken.empty()) addHeader("Authorization: Bearer " + request.bearerToken);

  api->easy_setopt(h, CURLOPT_URL, url.c_str());
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  api->easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  chooseTrustStore(*api, h);
  api->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  api->easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  api->easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  if (request.method == Method::Post) {
    api->easy_setopt(h, CURLOPT_POST, 1L);
    api->easy_setopt(h, CURLOPT_POSTFIELDS, request.jsonBody.data());
    api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.jsonBody.size()));
  }

  const CURLcode rc = api->easy_perform(h);
  if (rc == CURLE_OK || finalResponseArrived(transfer)) {
    return HttpResponse{transfer.blockStatus, std::move(transfer.body)};
  }
  return failed(op, url, errorBuffer[0] != '\0' ? errorBuffer : api->easy_strerror(rc));
}

}  // namespace tovran::account_service
