/*
 * Reads and writes whole files in binary mode and looks up permission bits, reporting failure
 * through the return value.
 */
#include "files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tovran::support {

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, so a write error that appears only then reaches fail()
  // below.
  out.close();
  return !out.fail();
}

int modeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace tovran::support
