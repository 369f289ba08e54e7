// Where the decoded body of a call's final answer goes, piece by piece,
// as it arrives. What a sink has taken counts only when the call that fed
// it returns success: a cut, reset, timed-out or over-cap answer fails
// the call after some pieces may have been taken.
#pragma once

#include <string>
#include <string_view>

namespace tovran::account_service {

class BodySink {
 public:
  virtual ~BodySink() = default;
  // Called once, before the first take(), when the final answer's head is
  // read (never for a redirect that is followed, nor for a 1xx).
  virtual void start(long status) = 0;
  // The next decoded bytes of that answer's body, in order, in pieces of
  // any size. False stops the transfer; the call then fails with
  // stopCause() as its cause.
  virtual bool take(std::string_view decoded) = 0;
  virtual std::string stopCause() const { return {}; }
};

}  // namespace tovran::account_service
