#include "account_service/inflater.hpp"

#include <array>

namespace tovran::account_service {

namespace {

// The window bits of gzip framing and of zlib framing.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZlibWindow = 15;
constexpr int kRawWindow = -15;

// run()'s code for bytes after the end of a deflate stream; not one of
// zlib's.
constexpr int kBytesAfterEnd = 1000;

}  // namespace

Inflater::Inflater(const ZlibApi& zlib, ContentCoding coding, Output output)
    : zlib_(zlib), coding_(coding), output_(std::move(output)) {}

Inflater::~Inflater() {
  if (open_) zlib_.end(&stream_);
}

Result<std::unique_ptr<Inflater>> Inflater::open(ContentCoding coding, Output output) {
  std::string error;
  const ZlibApi* zlib = loadZlib(error);
  if (zlib == nullptr) return fail(std::move(error));
  std::unique_ptr<Inflater> inflater(new Inflater(*zlib, coding, std::move(output)));
  const int windowBits = coding == ContentCoding::Gzip ? kGzipWindow : kZlibWindow;
  inflater->open_ = zlib->init(&inflater->stream_, windowBits, ZLIB_VERSION,
                               static_cast<int>(sizeof(z_stream))) == Z_OK;
  if (!inflater->open_) return fail(std::string("cannot start the inflater"));
  return inflater;
}

const char* Inflater::name() const {
  return coding_ == ContentCoding::Gzip ? "gzip" : "deflate";
}

std::string Inflater::inflate(std::string_view in) {
  // Until deflate data has shown its framing, what came is kept: some
  // servers send deflate without its zlib framing, which then is read
  // raw, from the start, as the common clients do. The framing fails
  // within its first two bytes, so little is ever kept.
  const bool mayRestart = coding_ == ContentCoding::Deflate && !raw_ && stream_.total_out == 0 &&
                          stream_.total_in == start_.size() && start_.size() < 64;
  if (mayRestart) start_.append(in);
  const int rc = run(in);
  if (rc == Z_DATA_ERROR && mayRestart) {
    raw_ = true;
    if (zlib_.reset(&stream_, kRawWindow) != Z_OK) return "cannot restart the inflater";
    std::string again;
    again.swap(start_);
    return causeOf(run(again));
  }
  if (!mayRestart) start_.clear();  // no longer needed
  return causeOf(rc);
}

// Feeds `in` to the inflater until it is used up, the output stops or the
// data fails; zlib's last code (Z_OK when all went well) or
// kBytesAfterEnd.
int Inflater::run(std::string_view in) {
  std::array<unsigned char, 64 * 1024> out{};
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream_.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    if (ended_) {
      if (stream_.avail_in == 0) return Z_OK;
      if (coding_ != ContentCoding::Gzip) return kBytesAfterEnd;
      // The next gzip member; the window bits stay those of gzip.
      if (zlib_.reset(&stream_, kGzipWindow) != Z_OK) return Z_STREAM_ERROR;
      ended_ = false;
      laterMember_ = true;
    }
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int rc = zlib_.run(&stream_, Z_NO_FLUSH);
    const std::size_t produced = out.size() - stream_.avail_out;
    if (rc == Z_STREAM_END) ended_ = true;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return rc;
    if (produced > 0 &&
        !output_(std::string_view(reinterpret_cast<const char*>(out.data()), produced))) {
      return Z_OK;
    }
    // More output may wait only when the buffer was filled; a stream's
    // end may leave bytes for the next member.
    if (!ended_ && stream_.avail_out != 0) return Z_OK;
  }
}

std::string Inflater::causeOf(int rc) const {
  if (rc == Z_OK) return {};
  if (rc == kBytesAfterEnd) return "the body's deflate stream is followed by more bytes";
  // A later member that fails before any of its output fails in its
  // header: its bytes begin no member at all.
  if (rc == Z_DATA_ERROR && laterMember_ && stream_.total_out == 0) {
    return "the body's gzip data is followed by bytes that begin no gzip member";
  }
  return std::string("the body's ") + name() + " data does not decode" +
         (stream_.msg != nullptr ? std::string(": ") + stream_.msg : std::string());
}

}  // namespace tovran::account_service
