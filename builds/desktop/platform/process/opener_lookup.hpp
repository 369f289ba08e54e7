// Finding a program through PATH, refusing what would be found through a
// relative entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovran {

// The path of the first executable file named `name` in the directories of
// `pathVariable` (null or empty: nothing is searched). An empty entry
// stands for the working directory. When the first match lies in a
// relative entry ("", "." or any relative directory) it is refused and
// nothing is returned, even if a later entry holds the program too.
std::optional<std::string> findInPath(std::string_view name, const char* pathVariable);

}  // namespace tovran
