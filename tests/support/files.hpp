// Whole files as the tests read and write them.
#pragma once

#include <optional>
#include <string>

namespace tovran::support {

// The whole file, byte for byte, or nullopt when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);

// Replaces the file's contents with `text`; false when it could not.
bool writeFile(const std::string& path, const std::string& text);

// Permission bits, or -1 when nothing is there (a link is not followed).
int modeOf(const std::string& path);

}  // namespace tovran::support
