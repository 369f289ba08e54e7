// A zlib inflater for a gzip or deflate body, fed the body's bytes as they
// arrive and drained of what they inflate to, as zlib itself is: feed()
// hands over the next bytes, pull() gives the inflated pieces one by one
// until those bytes are used up. A gzip body may hold several members
// (RFC 1952): each is read in turn and their output is one stream.
// Deflate data that lacks its zlib framing, as some servers send it, is
// read raw from its start. Bytes that begin no gzip member after one
// ended, and any byte after the end of a deflate stream, are a failure,
// as they are to curl.
#pragma once

#include <zlib.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "http/content_coding.hpp"
#include "http/zlib_library.hpp"

namespace tovran::http {

class Inflater {
 public:
  // An inflater for `coding` (gzip or deflate), or why none can be
  // started.
  static Result<std::unique_ptr<Inflater>> open(ContentCoding coding);

  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // "gzip" or "deflate".
  const char* name() const;

  // Whether the stream is at an end: the last gzip member read so far, or
  // the deflate stream, ended.
  bool ended() const { return ended_; }

  // The next bytes of the body; they must stay valid until pull() has
  // given an empty piece.
  void feed(std::string_view in);

  // The next inflated piece (a view into the inflater's own buffer, valid
  // until the next call); empty once the bytes fed are used up. Else why
  // not: the data does not decode, or bytes follow the stream's end that
  // may not.
  Result<std::string_view> pull();

 private:
  Inflater(const ZlibApi& zlib, ContentCoding coding);

  std::string causeOf(int rc) const;

  const ZlibApi& zlib_;
  ContentCoding coding_;
  z_stream stream_{};
  bool open_ = false;
  bool ended_ = false;
  bool raw_ = false;
  bool laterMember_ = false;  // a gzip member after the first is being read
  bool outputWaits_ = false;  // the last inflate filled the buffer: more may follow
  bool mayRestart_ = false;   // deflate whose framing is not yet known
  std::string start_;         // the first bytes of deflate data, until its framing is known
  std::array<unsigned char, 64 * 1024> out_{};
};

}  // namespace tovran::http
