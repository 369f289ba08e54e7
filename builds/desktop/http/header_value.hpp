// What may stand in the value of an HTTP header field that the program
// sends. The request builder refuses a token that fails it, and login
// refuses to keep one, so a session is never saved that could not be
// sent back.
#pragma once

#include <string_view>

namespace tovran::http {

// False when `value` holds a byte 0x00-0x1F other than TAB, or 0x7F: a
// line break would end the header and let the value add headers of its
// own; the other controls are refused by HTTP (RFC 9110, field-value).
bool mayStandInHeaderValue(std::string_view value);

}  // namespace tovran::http
