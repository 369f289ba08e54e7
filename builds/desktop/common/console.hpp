// Terminal output. Each call writes its text at once with write(2), so a
// line stands on the terminal before any pause or wait that follows it.
// Failed writes are ignored.
#pragma once

#include <string_view>

namespace tovran::console {

// Writes `text` to standard output.
void print(std::string_view text);

// Writes `text` to standard error (used by the flag parser only).
void printError(std::string_view text);

}  // namespace tovran::console
