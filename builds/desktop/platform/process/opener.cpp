#include "platform/process/opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process/opener_lookup.hpp"

namespace tovran {

namespace {

constexpr std::string_view kOpener = "xdg-open";

// Starts `program` with the URL as its one argument, standard streams on
// the null device and SIGPIPE and SIGXFSZ at their default actions (this
// program ignores them), without waiting for it. True when it started.
bool startDetached(const std::string& program, std::string_view url) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t toDefault;
  sigemptyset(&toDefault);
  sigaddset(&toDefault, SIGPIPE);
  sigaddset(&toDefault, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &toDefault);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    return false;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::string arg0(kOpener);
  std::string arg1(url);
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0;
}

}  // namespace

bool startDesktopOpener(std::string_view url) {
  const std::optional<std::string> opener = findInPath(kOpener, std::getenv("PATH"));
  return opener && startDetached(*opener, url);
}

}  // namespace tovran
