#include "account_service/answer_body.hpp"

#include <algorithm>
#include <array>

#include "account_service/zlib_library.hpp"
#include "common/text.hpp"

namespace tovran::account_service {

namespace {

// The cause of a body past the cap: it names the limit.
std::string capCause() {
  return "answer body larger than the limit of 64 MiB (" + std::to_string(kMaxBodyBytes) +
         " bytes)";
}

enum class Coding { Identity, Gzip, Deflate, Unknown };

// The body's coding from its Content-Encoding list: "identity" entries
// count for nothing; one gzip or deflate is decoded; anything else is
// not.
Coding codingOf(std::string_view list, std::string& name) {
  Coding coding = Coding::Identity;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    const std::size_t first = entry.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    const std::string lower = text::toLower(entry);
    if (lower == "identity") continue;
    name = lower;
    if (coding != Coding::Identity) return Coding::Unknown;  // two codings stacked
    if (lower == "gzip" || lower == "x-gzip") {
      coding = Coding::Gzip;
    } else if (lower == "deflate") {
      coding = Coding::Deflate;
    } else {
      return Coding::Unknown;
    }
  }
  return coding;
}

}  // namespace

// One zlib inflater, ended when it goes.
class AnswerBody::Decoder {
 public:
  Decoder(const ZlibApi& zlib, Coding coding) : zlib_(zlib), coding_(coding) {}
  ~Decoder() {
    if (open_) zlib_.end(&stream_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  const char* name() const { return coding_ == Coding::Gzip ? "gzip" : "deflate"; }

  // Starts the inflater: gzip framing, or zlib framing for deflate.
  bool open() {
    const int windowBits = coding_ == Coding::Gzip ? 15 + 16 : 15;
    open_ =
        zlib_.init(&stream_, windowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
    return open_;
  }

  bool ended() const { return ended_; }

  // Inflates `in`, handing each piece of output to `sink` (false from it
  // stops). Empty when all went well, else the cause. Bytes after the
  // stream's end are ignored.
  template <typename Sink>
  std::string inflate(std::string_view in, const Sink& sink) {
    // Until deflate data has shown its framing, what came is kept: some
    // servers send deflate without its zlib framing, which then is read
    // raw, from the start, as the common clients do. The framing fails
    // within its first two bytes, so little is ever kept.
    const bool mayRestart = coding_ == Coding::Deflate && !raw_ && stream_.total_out == 0 &&
                            stream_.total_in == start_.size() && start_.size() < 64;
    if (mayRestart) start_.append(in);
    const int rc = run(in, sink);
    if (rc == Z_DATA_ERROR && mayRestart) {
      raw_ = true;
      if (zlib_.reset(&stream_, -15) != Z_OK) return "cannot restart the inflater";
      std::string again;
      again.swap(start_);
      return causeOf(run(again, sink));
    }
    if (!mayRestart) start_.clear();  // no longer needed
    return causeOf(rc);
  }

 private:
  // Feeds `in` to the inflater until it is used up or the stream ends;
  // zlib's last return code (Z_OK when all went well).
  template <typename Sink>
  int run(std::string_view in, const Sink& sink) {
    std::array<unsigned char, 64 * 1024> out{};
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(in.size());
    while (!ended_) {
      stream_.next_out = out.data();
      stream_.avail_out = static_cast<uInt>(out.size());
      const int rc = zlib_.run(&stream_, Z_NO_FLUSH);
      const std::size_t produced = out.size() - stream_.avail_out;
      if (rc == Z_STREAM_END) ended_ = true;
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return rc;
      if (produced > 0 &&
          !sink(std::string_view(reinterpret_cast<const char*>(out.data()), produced))) {
        return Z_OK;
      }
      // More output may wait only when the buffer was filled.
      if (stream_.avail_out != 0) break;
    }
    return Z_OK;
  }

  std::string causeOf(int rc) const {
    if (rc == Z_OK) return {};
    return std::string("the body's ") + name() + " data does not decode" +
           (stream_.msg != nullptr ? std::string(": ") + stream_.msg : std::string());
  }

  const ZlibApi& zlib_;
  Coding coding_;
  z_stream stream_{};
  bool open_ = false;
  bool ended_ = false;
  bool raw_ = false;
  std::string start_;  // the first bytes of deflate data, until its framing is known
};

AnswerBody::AnswerBody(BodySink& sink) : sink_(sink) {}
AnswerBody::~AnswerBody() = default;

bool AnswerBody::stop(std::string cause) {
  stopCause_ = std::move(cause);
  return false;
}

bool AnswerBody::start(const HeaderReader& head) {
  started_ = true;
  sink_.start(head.status());
  std::string name;
  const Coding coding = codingOf(head.contentEncoding(), name);
  if (coding == Coding::Unknown) {
    return stop("unsupported content encoding \"" + name + "\"");
  }
  if (coding == Coding::Identity) {
    const std::uint64_t declared = head.contentLength().value_or(0);
    // Longer than the cap by its own account: no need to read any of it.
    if (declared > kMaxBodyBytes) return stop(capCause());
    return true;
  }
  std::string error;
  const ZlibApi* zlib = loadZlib(error);
  if (zlib == nullptr) return stop(error);
  decoder_ = std::make_unique<Decoder>(*zlib, coding);
  if (!decoder_->open()) return stop("cannot start the inflater");
  return true;
}

bool AnswerBody::append(std::string_view decoded) {
  if (decoded.size() > kMaxBodyBytes - decodedBytes_) {
    // Reading stops at the cap; what was read is dropped with the call.
    return stop(capCause());
  }
  decodedBytes_ += decoded.size();
  if (!sink_.take(decoded)) {
    std::string cause = sink_.stopCause();
    return stop(cause.empty() ? "the answer's body was not taken" : std::move(cause));
  }
  return true;
}

bool AnswerBody::take(const HeaderReader& head, std::string_view bytes) {
  if (!stopCause_.empty()) return false;
  if (!started_ && !start(head)) return false;
  if (!decoder_) return append(bytes);
  std::string error =
      decoder_->inflate(bytes, [this](std::string_view piece) { return append(piece); });
  if (!stopCause_.empty()) return false;
  if (!error.empty()) return stop(std::move(error));
  return true;
}

Result<long> AnswerBody::finish(const HeaderReader& head) {
  if (!stopCause_.empty()) return fail(stopCause_);
  if (!started_) sink_.start(head.status());
  // A compressed body that began must have reached its stream's end; an
  // empty one (as with 204 or a HEAD-like answer) is an empty body.
  if (decoder_ && !decoder_->ended()) {
    return fail(std::string("the body's ") + decoder_->name() + " stream is cut short");
  }
  return head.status();
}

}  // namespace tovran::account_service
