/*
 * Sets up the conditions a test runs the program under: shell setup beforehand, enforced file
 * permissions, a size-limited or read-only directory. The option functions take a RunOptions and
 * return it with another executable in front, which then turns into the program. A Mount undoes
 * its mount when destroyed; failures come back as text.
 */
#include "run_conditions.hpp"

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace tovran::e2e {

namespace {

const char* const kSetpriv = "/usr/bin/setpriv";

// The first of `path` and the directories above it that other users may
// not pass through, or empty when there is none.
std::string firstClosedDirectory(const std::string& path) {
  for (std::filesystem::path p = std::filesystem::absolute(path); !p.empty(); p = p.parent_path()) {
    struct stat st {};
    // A path that cannot be examined counts as closed. Only the bit for others matters: 0711
    // passes, 0750 is reported.
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return p.string();
    if (p == p.parent_path()) break;
  }
  return {};
}

}  // namespace

RunOptions throughShell(RunOptions o, const std::string& setup) {
  // The shell binds the program to $0 and its arguments to $@, so they are not parsed again; only
  // `setup` is shell text. If it fails, the program never starts.
  std::vector<std::string> args = {"-c", setup + " && exec \"$0\" \"$@\"",
                                   o.program.value_or(binaryPath())};
  args.insert(args.end(), o.args.begin(), o.args.end());
  o.program = "/bin/sh";
  o.args = std::move(args);
  o.argv0.reset();
  return o;
}

bool runningAsRoot() {
  return ::geteuid() == 0;
}

std::optional<RunOptions> withPermissionsEnforced(RunOptions o, const std::string& home,
                                                  std::string& why) {
  // Permissions already bind an ordinary user, so the options return unchanged.
  if (!runningAsRoot()) return o;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    why = "running as root, and there is no user \"nobody\" to run the program as";
    return std::nullopt;
  }
  if (::access(kSetpriv, X_OK) != 0) {
    why = std::string("running as root, and ") + kSetpriv +
          " is missing to run the program as \"nobody\"";
    return std::nullopt;
  }
  const std::string program = o.program.value_or(binaryPath());
  for (const std::string& needed : {home, std::filesystem::path(program).parent_path().string()}) {
    if (const std::string closed = firstClosedDirectory(needed); !closed.empty()) {
      why = "running as root, and \"nobody\" cannot reach " + closed;
      return std::nullopt;
    }
  }
  // Clearing the groups matters: root's supplementary groups could still grant access. The "--"
  // keeps setpriv from reading the program's arguments as its own.
  std::vector<std::string> args = {"--reuid=" + std::to_string(nobody->pw_uid),
                                   "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                   "--", program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  o.program = kSetpriv;
  o.args = std::move(args);
  o.argv0.reset();
  return o;
}

Mount Mount::tmpfs(const std::string& dir, std::size_t sizeBytes) {
  Mount m;
  const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0700";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    m.why_ = "cannot mount a tmpfs on " + dir + ": " + std::strerror(errno);
    return m;
  }
  m.dir_ = dir;
  return m;
}

Mount Mount::readOnlyBind(const std::string& dir) {
  Mount m;
  if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.why_ = "cannot bind " + dir + " over itself: " + std::strerror(errno);
    return m;
  }
  // Set before the remount, so that the destructor detaches the bind even if that fails. The
  // remount is a separate step because a first bind ignores MS_RDONLY.
  m.dir_ = dir;
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    m.why_ = "cannot make the bind of " + dir + " read-only: " + std::strerror(errno);
  }
  return m;
}

Mount::~Mount() {
  // MNT_DETACH succeeds even while files there are open.
  if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
}

// Emptying the source's `dir_` leaves one owner to unmount.
Mount::Mount(Mount&& other) noexcept
    : dir_(std::exchange(other.dir_, {})), why_(std::move(other.why_)) {}

}  // namespace tovran::e2e
