#include "commands/dashboard.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/opener_lookup.hpp"
#include "common/console.hpp"
#include "common/settings.hpp"

extern char** environ;

namespace tovran {

namespace {

// Starts `program` with the URL as its one argument, standard streams on
// the null device, without waiting for it. True when it started.
bool startDetached(const std::string& program, const std::string& url) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::string arg0 = "xdg-open";
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

}  // namespace

void launchGui() {
  const std::string url(settings::kDashboardUrl);
  console::print("\U0001F310 Launching Tovrane VPN Visual Dashboard: " + url + " ...\n");
  const std::optional<std::string> opener = findInPath("xdg-open", std::getenv("PATH"));
  if (!opener || !startDetached(*opener, url)) {
    console::print("Please open in your preferred browser: " + url + "\n");
  }
}

}  // namespace tovran
