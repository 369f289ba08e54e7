// Conditions a user's machine can put a run in, made real for one test: a
// resource limit set by the shell before the program starts, a user for
// whom permission bits count, a small or read-only file system. A condition
// the test cannot make says why (the test then skips).
#pragma once

#include <optional>
#include <string>

#include "harness.hpp"

namespace tovran::e2e {

// Whether the program and the tests are built with AddressSanitizer, which
// makes runs slower and reserves far more address space.
// TOVRAN_SANITIZE_BUILD comes from CMake (tests/CMakeLists.txt) in the
// build with AddressSanitizer and UBSan.
#if defined(TOVRAN_SANITIZE_BUILD) && TOVRAN_SANITIZE_BUILD
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// `o` run through /bin/sh, which first runs `setup` (e.g. "ulimit -f 4")
// and then executes the program with the same arguments. A `setup` that
// fails ends the shell with its status instead.
RunOptions throughShell(RunOptions o, const std::string& setup);

// Whether this process runs as root, which ignores permission bits.
bool runningAsRoot();

// `o` made to run where permission bits bind it: as the user "nobody"
// (through setpriv) when the test runs as root, unchanged otherwise. The
// files the run must reach have to be reachable for that user. nullopt with
// the reason in `why` when that cannot be arranged.
std::optional<RunOptions> withPermissionsEnforced(RunOptions o, const std::string& home,
                                                  std::string& why);

// A file system mounted over a directory for the object's lifetime (in
// this test's mount namespace, which children share), detached at the end.
class Mount {
 public:
  // A tmpfs of `sizeBytes` over `dir`.
  static Mount tmpfs(const std::string& dir, std::size_t sizeBytes);
  // `dir` bound over itself read-only: its entries are kept, nothing in it
  // can change.
  static Mount readOnlyBind(const std::string& dir);

  ~Mount();
  Mount(Mount&& other) noexcept;
  Mount& operator=(Mount&&) = delete;
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  bool ok() const { return why_.empty(); }
  // Why the mount could not be made.
  const std::string& why() const { return why_; }

 private:
  Mount() = default;
  std::string dir_;
  std::string why_;
};

}  // namespace tovran::e2e
