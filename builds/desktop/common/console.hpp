// Standard error, for the flag parser's messages and usage listing; the
// rest of the program writes through the printer (printer.hpp). Failed
// writes are ignored.
#pragma once

#include <string_view>

namespace tovran::console {

// Writes `text` to standard error at once.
void printError(std::string_view text);

}  // namespace tovran::console
