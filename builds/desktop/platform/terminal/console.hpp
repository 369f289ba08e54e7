// Standard error, for the flag parser's messages and usage listing; the
// rest of the program writes through the printer (printer.hpp). Failed
// writes are ignored.
#pragma once

#include <string_view>

namespace tovran::console {

// Writes all of `text` to `fd`, going on after interrupted or partial
// writes; a failed write ends it silently.
void writeAll(int fd, std::string_view text);

// Writes `text` to standard error at once.
void printError(std::string_view text);

}  // namespace tovran::console
