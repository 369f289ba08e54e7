#include "http/hop_transfer.hpp"

#include <string_view>

#include "http/call_failure.hpp"
#include "http/request_headers.hpp"
#include "http/trust_store.hpp"

namespace tovran::http {

namespace {

// libcurl's receive buffer: a long list arrives in a few dozen pieces
// rather than in a thousand of 16 KiB, each one a system call and a call
// of the body's reader. Allocated once per call, within the memory bound.
constexpr long kReceiveBufferBytes = 512L * 1024;

// The owner of the libcurl handle; it frees through the loaded library.
struct EasyDeleter {
  const CurlApi* api;
  void operator()(CURL* h) const { api->easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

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

}  // namespace

// What the callbacks see while one request runs. It lives as long as the
// client, so libcurl's pointers to it stay valid.
struct HopTransfer::State {
  const CurlApi& api;
  EasyHandle easy;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  AnswerBody* body = nullptr;
  // Where the answer's header lines are: before or inside a head, or past
  // the final one (what comes then is a trailer).
  enum class Phase { BeforeHead, InHead, PastFinalHead } phase = Phase::BeforeHead;
  std::optional<AnswerHead> head;
  HeadOutcome outcome = HeadOutcome::Final;
  // Why the program stopped the transfer (its head refused, the body's
  // cause); ok while it did not, or when it stopped after a redirect's or
  // a 407's head, which is no fault.
  Result<void> stopped;

  State(const CurlApi& a, CURL* h) : api(a), easy(h, EasyDeleter{&a}) {}
};

namespace {

// The final answer's head is complete: what it says, as libcurl read it,
// decides whether its body is read. False stops the transfer.
bool finalHeadRead(HopTransfer::State& state) {
  Result<AnswerHead> head = readAnswerHead(state.api, state.easy.get());
  if (!head) {
    state.stopped = fail(head.error());
    return false;
  }
  state.head = std::move(head.value());
  const AnswerHead& h = *state.head;
  // A redirect or a proxy's 407: the head says all the call needs.
  if (h.status == 407) return false;
  state.outcome = isRedirect(h.status, h.location) ? HeadOutcome::Redirect : HeadOutcome::Final;
  if (state.outcome == HeadOutcome::Redirect) return false;
  state.stopped = state.body->begin(h.status, h.contentEncoding, h.contentLength);
  return state.stopped.ok();
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<HopTransfer::State*>(user);
  using Phase = HopTransfer::State::Phase;
  const std::size_t n = size * count;
  if (state->phase == Phase::PastFinalHead) return n;  // a trailer field: it changes nothing
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") {
    state->phase = Phase::InHead;
    return n;
  }
  // A head's blank line: an interim 1xx answer is followed by another
  // head.
  long status = 0;
  if (state->api.easy_getinfo(state->easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
      status >= 100 && status < 200) {
    state->phase = Phase::BeforeHead;
    return n;
  }
  state->phase = Phase::PastFinalHead;
  // Returning less than was handed over stops the transfer.
  return finalHeadRead(*state) ? n : 0;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<HopTransfer::State*>(user);
  const std::size_t n = size * count;
  state->stopped = state->body->take(std::string_view(data, n));
  return state->stopped ? n : 0;
}

// Verification always stays on; only where the trusted certificates are
// read from is chosen (trust_store.hpp).
void chooseTrustedCertificates(const TrustStore& store, Options& options) {
  if (store.bundleFile) {
    options.set(TOVRAN_CURL_OPTION(CURLOPT_CAINFO),
                store.bundleFile->empty() ? nullptr : store.bundleFile->c_str());
  }
  if (store.directory) options.set(TOVRAN_CURL_OPTION(CURLOPT_CAPATH), store.directory->c_str());
}

}  // namespace

HopTransfer::HopTransfer(std::unique_ptr<State> state) : state_(std::move(state)) {}
HopTransfer::~HopTransfer() = default;

Result<std::unique_ptr<HopTransfer>> HopTransfer::open(const CurlApi& api) {
  CURL* h = api.easy_init();
  if (h == nullptr) return fail(std::string("could not create an HTTP client"));
  auto state = std::make_unique<State>(api, h);

  char* builtInDir = nullptr;
  const bool builtInDirectory = api.easy_getinfo(h, CURLINFO_CAPATH, &builtInDir) == CURLE_OK &&
                                builtInDir != nullptr && *builtInDir != '\0';
  const TrustStore store = trustStoreFromEnvironment(builtInDirectory);
  if (const Result<void> safe = checkTrustStoreEntries(store); !safe) return fail(safe.error());

  Options options(api, h);
  options.set(TOVRAN_CURL_OPTION(CURLOPT_PROTOCOLS_STR), "http,https")
      .set(TOVRAN_CURL_OPTION(CURLOPT_FOLLOWLOCATION), 0L)  // followed by the call
      .set(TOVRAN_CURL_OPTION(CURLOPT_NOSIGNAL), 1L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_HTTP_CONTENT_DECODING), 0L)  // decoded by AnswerBody
      .set(TOVRAN_CURL_OPTION(CURLOPT_SSL_VERIFYPEER), 1L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_SSL_VERIFYHOST), 2L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_SUPPRESS_CONNECT_HEADERS), 1L)
      .set(TOVRAN_CURL_OPTION(CURLOPT_BUFFERSIZE), kReceiveBufferBytes)
      .set(TOVRAN_CURL_OPTION(CURLOPT_ERRORBUFFER), state->errorBuffer)
      .set(TOVRAN_CURL_OPTION(CURLOPT_WRITEFUNCTION), onBody)
      .set(TOVRAN_CURL_OPTION(CURLOPT_WRITEDATA), state.get())
      .set(TOVRAN_CURL_OPTION(CURLOPT_HEADERFUNCTION), onHeader)
      .set(TOVRAN_CURL_OPTION(CURLOPT_HEADERDATA), state.get());
  chooseTrustedCertificates(store, options);
  if (!options.refusal().empty()) return fail(options.refusal());
  return std::unique_ptr<HopTransfer>(new HopTransfer(std::move(state)));
}

Result<HopEnd> HopTransfer::run(const HopRequest& request, AnswerBody& body) {
  State& s = *state_;
  CURL* h = s.easy.get();
  const Result<HeaderList> headers = requestHeaders(s.api, request.method, request.bearerToken);
  if (!headers) return fail(headers.error());
  Options options(s.api, h);
  options.set(TOVRAN_CURL_OPTION(CURLOPT_CURLU), request.url.handle())
      .set(TOVRAN_CURL_OPTION(CURLOPT_HTTPHEADER), headers.value().get())
      .set(TOVRAN_CURL_OPTION(CURLOPT_TIMEOUT_MS), request.timeoutMs);
  if (request.method == Method::Post) {
    options.set(TOVRAN_CURL_OPTION(CURLOPT_POST), 1L)
        .set(TOVRAN_CURL_OPTION(CURLOPT_POSTFIELDS), request.jsonBody.data())
        .set(TOVRAN_CURL_OPTION(CURLOPT_POSTFIELDSIZE_LARGE),
             static_cast<curl_off_t>(request.jsonBody.size()));
  } else {
    options.set(TOVRAN_CURL_OPTION(CURLOPT_HTTPGET), 1L);
  }
  if (!options.refusal().empty()) return fail(options.refusal());

  s.phase = State::Phase::BeforeHead;
  s.head.reset();
  s.outcome = HeadOutcome::Final;
  s.stopped = {};
  s.body = &body;
  s.errorBuffer[0] = '\0';
  const CURLcode rc = s.api.easy_perform(h);
  s.body = nullptr;

  long connectStatus = 0;
  if ((s.head && s.head->status == 407) ||
      (s.api.easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
       connectStatus == 407)) {
    return fail(std::string("proxy authentication required (status 407)"));
  }
  // The program's own reason to stop comes first: the client reports it
  // only as a write that failed.
  if (!s.stopped) return fail(s.stopped.error());
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && s.outcome == HeadOutcome::Redirect)) {
    const std::string clientText =
        s.errorBuffer[0] != '\0' ? s.errorBuffer : s.api.easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT)
      return fail(timeoutCause(clientText, request.callTimeoutMs));
    return fail(clientText);
  }
  if (!s.head) return fail(std::string("the answer ended before its head"));
  return HopEnd{std::move(*s.head), s.outcome};
}

}  // namespace tovran::http

#undef TOVRAN_CURL_OPTION
