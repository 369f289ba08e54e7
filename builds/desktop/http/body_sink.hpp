// Where the decoded body of a call's final answer goes, piece by piece,
// as it arrives. What a sink has taken counts only when the call that fed
// it returns success: a cut, reset, timed-out or over-cap answer fails
// the call after some pieces may have been taken.
#pragma once

#include <string_view>

#include "common/result.hpp"

namespace tovran::http {

class BodySink {
 public:
  virtual ~BodySink() = default;
  // Called once, before the first take(), when the final answer's head is
  // read (never for a redirect that is followed, nor for a 1xx): the
  // answer's status, which the call hands over nowhere else.
  virtual void start(long status) = 0;
  // The next decoded bytes of that answer's body, in order, in pieces of
  // any size (one call per piece the transfer received, or per block the
  // inflater made of it). A failure stops the transfer, and the call
  // fails with its text as the cause.
  virtual Result<void> take(std::string_view decoded) = 0;
};

}  // namespace tovran::http
