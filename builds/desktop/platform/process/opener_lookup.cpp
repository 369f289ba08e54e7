/*
 * Walks PATH from left to right; the first executable match settles the search, whether it is
 * returned or refused.
 */
#include "platform/process/opener_lookup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovran {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // AT_EACCESS tests the effective user and group, as exec does, instead of the real ones.
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::optional<std::string> findInPath(std::string_view name, const char* pathVariable) {
  if (pathVariable == nullptr || *pathVariable == '\0') return std::nullopt;
  std::string_view rest(pathVariable);
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    if (isExecutableFile(candidate)) {
      if (dir[0] != '/') return std::nullopt;  // found through a relative entry: refused
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    // After "/bin:" `rest` is empty, so one more round runs and tries the working directory.
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace tovran
