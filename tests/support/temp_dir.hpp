// A scratch directory for one test.
#pragma once

#include <string>
#include <string_view>

namespace tovran::support {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes away. `path()` is empty when it could not be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `path()` joined with a relative name.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace tovran::support
