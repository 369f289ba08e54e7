#include "http/inflater.hpp"

namespace tovran::http {

namespace {

// The window bits of gzip framing and of zlib framing.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZlibWindow = 15;
constexpr int kRawWindow = -15;

}  // namespace

Inflater::Inflater(const ZlibApi& zlib, ContentCoding coding) : zlib_(zlib), coding_(coding) {}

Inflater::~Inflater() {
  if (open_) zlib_.end(&stream_);
}

Result<std::unique_ptr<Inflater>> Inflater::open(ContentCoding coding) {
  const Result<const ZlibApi*> zlib = loadZlib();
  if (!zlib) return fail(zlib.error());
  std::unique_ptr<Inflater> inflater(new Inflater(*zlib.value(), coding));
  const int windowBits = coding == ContentCoding::Gzip ? kGzipWindow : kZlibWindow;
  inflater->open_ = zlib.value()->init(&inflater->stream_, windowBits, ZLIB_VERSION,
                                       static_cast<int>(sizeof(z_stream))) == Z_OK;
  if (!inflater->open_) return fail(std::string("cannot start the inflater"));
  return inflater;
}

const char* Inflater::name() const {
  return coding_ == ContentCoding::Gzip ? "gzip" : "deflate";
}

void Inflater::feed(std::string_view in) {
  // Until deflate data has shown its framing, what came is kept: some
  // servers send deflate without its zlib framing, which then is read
  // raw, from the start, as the common clients do. The framing fails
  // within its first two bytes, so little is ever kept.
  mayRestart_ = coding_ == ContentCoding::Deflate && !raw_ && stream_.total_out == 0 &&
                stream_.total_in == start_.size() && start_.size() < 64;
  if (mayRestart_) {
    start_.append(in);
  } else {
    start_.clear();  // no longer needed
  }
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream_.avail_in = static_cast<uInt>(in.size());
}

Result<std::string_view> Inflater::pull() {
  for (;;) {
    if (ended_) {
      if (stream_.avail_in == 0) return std::string_view();
      if (coding_ != ContentCoding::Gzip) {
        return fail(std::string("the body's deflate stream is followed by more bytes"));
      }
      // The next gzip member; the window bits stay those of gzip.
      if (zlib_.reset(&stream_, kGzipWindow) != Z_OK) return fail(causeOf(Z_STREAM_ERROR));
      ended_ = false;
      laterMember_ = true;
    } else if (stream_.avail_in == 0 && !outputWaits_) {
      return std::string_view();
    }
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    const int rc = zlib_.run(&stream_, Z_NO_FLUSH);
    const std::size_t produced = out_.size() - stream_.avail_out;
    outputWaits_ = stream_.avail_out == 0;
    if (rc == Z_STREAM_END) ended_ = true;
    if (rc == Z_DATA_ERROR && mayRestart_ && stream_.total_out == 0) {
      // Not zlib framing: the same bytes again, read raw.
      mayRestart_ = false;
      raw_ = true;
      if (zlib_.reset(&stream_, kRawWindow) != Z_OK) {
        return fail(std::string("cannot restart the inflater"));
      }
      stream_.next_in = reinterpret_cast<Bytef*>(start_.data());
      stream_.avail_in = static_cast<uInt>(start_.size());
      continue;
    }
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return fail(causeOf(rc));
    if (produced > 0) {
      return std::string_view(reinterpret_cast<const char*>(out_.data()), produced);
    }
    // More output may wait only when the buffer was filled; a stream's
    // end may leave bytes for the next member.
    if (!ended_ && !outputWaits_) return std::string_view();
  }
}

std::string Inflater::causeOf(int rc) const {
  // A later member that fails before any of its output fails in its
  // header: its bytes begin no member at all.
  if (rc == Z_DATA_ERROR && laterMember_ && stream_.total_out == 0) {
    return "the body's gzip data is followed by bytes that begin no gzip member";
  }
  return std::string("the body's ") + name() + " data does not decode" +
         (stream_.msg != nullptr ? std::string(": ") + stream_.msg : std::string());
}

}  // namespace tovran::http
