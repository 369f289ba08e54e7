#include "account_service/http_call.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "account_service/curl_library.hpp"
#include "account_service/header_value.hpp"
#include "account_service/trust_store.hpp"
#include "account_service/uri_syntax.hpp"
#include "common/escapes.hpp"
#include "common/text.hpp"
#include "platform/memory/huge_pages.hpp"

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

constexpr int kMaxRedirects = 10;
// The cause of a call that met one redirect more, in libcurl's words.
constexpr char kTooManyRedirects[] = "Maximum (10) redirects followed";

// What the callbacks gather while one request of a call runs. It lives on
// the caller's stack for the whole transfer, so libcurl's pointers stay
// valid.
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

// A 3xx but 304 that names a Location: a redirect, whose body is not kept.
bool isRedirect(long status, bool hasLocation) {
  return status >= 300 && status < 400 && status != 304 && hasLocation;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (isRedirect(t->blockStatus, t->blockHasLocation)) return n;  // read and dropped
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
    // An empty Location names nothing to follow.
    t->blockHasLocation = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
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

Failure<std::string> failed(std::string_view op, std::string_view url, std::string_view cause) {
  return fail(std::string(op) + " \"" + escapes::quotedInMessage(redactPassword(url)) +
              "\": " + std::string(cause));
}

// Scheme, host and port of a URL, lower-cased, the port filled in when
// the URL leaves it out.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const CurlApi& api, const std::string& url) {
  UrlHandle parsed(api.url(), UrlDeleter{&api});
  if (!parsed || api.url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                     CURLUE_OK) {
    return std::nullopt;
  }
  // A part the URL does not have (a file: URL has no host) stays empty.
  const auto part = [&](CURLUPart which, unsigned flags) {
    char* value = nullptr;
    std::string out;
    if (api.url_get(parsed.get(), which, &value, flags) == CURLUE_OK && value != nullptr) {
      out = text::toLower(value);
    }
    api.free(value);
    return out;
  };
  return Origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0),
                part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// Sets libcurl options one after another. The first one the library
// refuses is kept and every later one skipped, so that the call can fail
// naming it rather than run without it.
class Options {
 public:
  Options(const CurlApi& api, CURL* handle) : api_(api), handle_(handle) {}

  template <typename Value>
  Options& set(CURLoption option, const char* name, Value value) {
    if (refusal_.empty()) {
      const CURLcode rc = api_.easy_setopt(handle_, option, value);
      if (rc != CURLE_OK) {
        refusal_ =
            std::string("libcurl refused the option ") + name + ": " + api_.easy_strerror(rc);
      }
    }
    return *this;
  }

  // Empty while every option was taken.
  const std::string& refusal() const { return refusal_; }

 private:
  const CurlApi& api_;
  CURL* handle_;
  std::string refusal_;
};

// An option and its name, for Options::set.
#define TOVRAN_CURL_OPTION(option) option, #option

// Verification always stays on; only where the trusted certificates are
// read from is chosen (trust_store.hpp).
void chooseTrustedCertificates(const CurlApi& api, CURL* h, Options& options) {
  char* builtInDir = nullptr;
  const bool builtInDirectory = api.easy_getinfo(h, CURLINFO_CAPATH, &builtInDir) == CURLE_OK &&
                                builtInDir != nullptr && *builtInDir != '\0';
  const TrustStore store =
      chooseTrustStore(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"), builtInDirectory);
  if (store.bundleFile) {
    options.set(TOVRAN_CURL_OPTION(CURLOPT_CAINFO),
                store.bundleFile->empty() ? nullptr : store.bundleFile->c_str());
  }
  if (store.directory) options.set(TOVRAN_CURL_OPTION(CURLOPT_CAPATH), store.directory->c_str());
}

// Why a redirect from the request (whose origin is `own`) to `next` is
// not followed, or nullopt.
std::optional<std::string> redirectRefusal(const CurlApi& api, const HttpRequest& request,
                                           const std::optional<Origin>& own,
                                           const std::string& next) {
  const std::string shown = escapes::quotedInMessage(redactPassword(next));
  const std::optional<Origin> to = originOf(api, next);
  if (!to) return "redirect to " + shown + " refused: its URL does not parse";
  if (text::toLower(schemeOf(request.url)) == "https" && to->scheme != "https") {
    return "redirect to " + shown + " refused: it leaves HTTPS";
  }
  if (request.redirectsKeepToOrigin && own != to) {
    return "redirect to " + shown + " refused: it leaves the origin";
  }
  return std::nullopt;
}

// The milliseconds left before `deadline`; at least 1, so that libcurl
// ends a request that has no time left at once rather than never.
long millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return std::max<long>(1, static_cast<long>(left.count()));
}

// libcurl, loaded, once the request is known to be one it may make: not
// a URL that does not parse (named "parse"), a scheme other than http and
// https, or a token that would break its header. Nothing is sent.
Result<const CurlApi*> libraryForRequest(const HttpRequest& request, std::string_view op) {
  const std::string& url = request.url;
  if (const auto error = uriSyntaxError(url)) return failed("parse", url, *error);

  // Only http and https are spoken: anything else never reaches libcurl,
  // which could otherwise read local files or guess a scheme.
  const std::string scheme = text::toLower(schemeOf(url));
  if (scheme != "http" && scheme != "https") {
    return failed(op, url, "unsupported protocol scheme \"" + scheme + "\"");
  }

  std::string loadError;
  const CurlApi* api = loadCurl(loadError);
  if (api == nullptr) return failed(op, url, loadError);

  // What libcurl itself cannot make a URL of does not parse either.
  UrlHandle parsed(api->url(), UrlDeleter{api});
  if (!parsed) return failed(op, url, "out of memory");
  const CURLUcode rc = api->url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return failed("parse", url, api->url_strerror(rc));

  // A token with a line break or other control byte would let the session
  // file add headers of its own to the request: refuse it.
  if (!mayStandInHeaderValue(request.bearerToken)) {
    return failed(op, url, "invalid header field value for \"Authorization\"");
  }
  return api;
}

// What holds for every request of a call.
void setCallOptions(const CurlApi& api, CURL* h, Options& options, Transfer& transfer,
                    char* errorBuffer) {
  options.set(TOVRAN_CURL_OPTION(CURLOPT_PROTOCOLS_STR), "http,https")
      .set(TOVRAN_CURL_OPTION(CURLOPT_FOLLOWLOCATION), 0L)  // followed by httpCall
      .set(TOVRAN_CURL_OPTION(CURLOPT_NOSIGNAL), 1L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_ACCEPT_ENCODING), "")
      .set(TOVRAN_CURL_OPTION(CURLOPT_SSL_VERIFYPEER), 1L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_SSL_VERIFYHOST), 2L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_SUPPRESS_CONNECT_HEADERS), 1L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_ERRORBUFFER), errorBuffer)
      .set(TOVRAN_CURL_OPTION(CURLOPT_WRITEFUNCTION), onBody)
      .set(TOVRAN_CURL_OPTION(CURLOPT_WRITEDATA), &transfer)
      .set(TOVRAN_CURL_OPTION(CURLOPT_HEADERFUNCTION), onHeader)
      .set(TOVRAN_CURL_OPTION(CURLOPT_HEADERDATA), &transfer);
  chooseTrustedCertificates(api, h, options);
}

// The headers of one request: none of libcurl's Accept, the JSON content
// type with a POST, and the token when it goes along.
HeaderList requestHeaders(const CurlApi& api, Method method, const std::string& token,
                          bool withToken) {
  HeaderList headers(nullptr, SlistDeleter{&api});
  const auto add = [&headers, &api](const std::string& line) {
    curl_slist* next = api.slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      headers.release();
      headers.reset(next);
    }
  };
  add("Accept:");
  if (method == Method::Post) {
    add("Content-Type: application/json");
    add("Expect:");
  }
  if (withToken && !token.empty()) add("Authorization: Bearer " + token);
  return headers;
}

// The options of one request of the call: the first, or a redirect's.
void setRequestOptions(Options& options, const std::string& target, curl_slist* headers,
                       Method method, const std::string& body, long timeoutMs) {
  options.set(TOVRAN_CURL_OPTION(CURLOPT_URL), target.c_str())
      .set(TOVRAN_CURL_OPTION(CURLOPT_HTTPHEADER), headers)
      .set(TOVRAN_CURL_OPTION(CURLOPT_TIMEOUT_MS), timeoutMs);
  if (method == Method::Post) {
    options.set(TOVRAN_CURL_OPTION(CURLOPT_POST), 1L)
        .set(TOVRAN_CURL_OPTION(CURLOPT_POSTFIELDS), body.data())
        .set(TOVRAN_CURL_OPTION(CURLOPT_POSTFIELDSIZE_LARGE), static_cast<curl_off_t>(body.size()));
  } else {
    options.set(TOVRAN_CURL_OPTION(CURLOPT_HTTPGET), 1L);
  }
}

// Whether a proxy answered 407, to the request or to its tunnel's CONNECT.
bool proxyWantsPassword(const CurlApi& api, CURL* h, const Transfer& transfer) {
  long connectStatus = 0;
  return (transfer.blockComplete && transfer.blockStatus == 407) ||
         (api.easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
          connectStatus == 407);
}

}  // namespace

Result<HttpResponse> httpCall(const HttpRequest& request) {
  const std::string_view op = request.method == Method::Post ? "Post" : "Get";
  const std::string& url = request.url;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);

  const Result<const CurlApi*> library = libraryForRequest(request, op);
  if (!library) return fail(library.error());
  const CurlApi* api = library.value();

  EasyHandle easy(api->easy_init(), EasyDeleter{api});
  if (!easy) return failed(op, url, "could not create an HTTP client");
  CURL* h = easy.get();

  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Options options(*api, h);
  setCallOptions(*api, h, options, transfer, errorBuffer);

  const std::optional<Origin> ownOrigin = originOf(*api, url);
  std::string target = url;
  Method method = request.method;
  for (int redirects = 0;; ++redirects) {
    // The token goes only to the request's own origin.
    const HeaderList headers =
        requestHeaders(*api, method, request.bearerToken, originOf(*api, target) == ownOrigin);
    setRequestOptions(options, target, headers.get(), method, request.jsonBody,
                      millisecondsLeft(deadline));
    if (!options.refusal().empty()) return failed(op, url, options.refusal());

    transfer = Transfer{};
    errorBuffer[0] = '\0';
    const CURLcode rc = api->easy_perform(h);
    if (proxyWantsPassword(*api, h, transfer)) {
      return failed(op, url, "proxy authentication required (status 407)");
    }

    const bool headersArrived = transfer.blockComplete && transfer.blockStatus >= 200;
    const bool redirect =
        headersArrived && isRedirect(transfer.blockStatus, transfer.blockHasLocation);
    // A response arrived, though its body may be cut short.
    if (headersArrived && !redirect) {
      return HttpResponse{transfer.blockStatus, std::move(transfer.body)};
    }
    // A redirect whose body could not be read, or no answer at all.
    if (!redirect || rc != CURLE_OK) {
      return failed(op, url, errorBuffer[0] != '\0' ? errorBuffer : api->easy_strerror(rc));
    }

    char* location = nullptr;
    if (api->easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) {
      // Nothing libcurl could follow: the answer as it is.
      return HttpResponse{transfer.blockStatus, std::move(transfer.body)};
    }
    if (redirects == kMaxRedirects) {
      return failed(op, url, kTooManyRedirects);
    }
    std::string next = location;
    if (auto refusal = redirectRefusal(*api, request, ownOrigin, next)) {
      return failed(op, url, *refusal);
    }
    // As libcurl does: these three turn a POST into a GET without a body.
    const long status = transfer.blockStatus;
    if (status == 301 || status == 302 || status == 303) method = Method::Get;
    target = std::move(next);
  }
}

}  // namespace tovran::account_service

#undef TOVRAN_CURL_OPTION
