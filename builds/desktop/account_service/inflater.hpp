// A zlib inflater for a gzip or deflate body, fed the body's bytes as they
// arrive. A gzip body may hold several members (RFC 1952): each is read
// in turn and their output is one stream. Deflate data that lacks its
// zlib framing, as some servers send it, is read raw from its start.
// Bytes that begin no gzip member after one ended, and any byte after the
// end of a deflate stream, are a failure, as they are to curl.
#pragma once

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "account_service/content_coding.hpp"
#include "account_service/zlib_library.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

class Inflater {
 public:
  // Where the inflated bytes go, a piece at a time; false stops inflating.
  using Output = std::function<bool(std::string_view)>;

  // An inflater for `coding` (gzip or deflate), or why none can be
  // started.
  static Result<std::unique_ptr<Inflater>> open(ContentCoding coding, Output output);

  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // "gzip" or "deflate".
  const char* name() const;

  // Whether the stream is at an end: the last gzip member read so far, or
  // the deflate stream, ended.
  bool ended() const { return ended_; }

  // Inflates the next bytes of the body. Empty when all went well (or the
  // output stopped), else the cause: the data does not decode, or bytes
  // follow the stream's end that may not.
  std::string inflate(std::string_view in);

 private:
  Inflater(const ZlibApi& zlib, ContentCoding coding, Output output);

  int run(std::string_view in);
  std::string causeOf(int rc) const;

  const ZlibApi& zlib_;
  ContentCoding coding_;
  Output output_;
  z_stream stream_{};
  bool open_ = false;
  bool ended_ = false;
  bool raw_ = false;
  bool laterMember_ = false;  // a gzip member after the first is being read
  std::string start_;         // the first bytes of deflate data, until its framing is known
};

}  // namespace tovran::account_service
