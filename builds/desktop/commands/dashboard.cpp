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
#include "common/printer.hpp"
#include "common/settings.hpp"
#include "screens/dashboard_screens.hpp"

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

void launchGui(Printer& out) {
  out.print(screens::launchingDashboard());
  out.flush();  // on the terminal before the opener starts
  const std::optional<std::string> opener = findInPath("xdg-open", std::getenv("PATH"));
  if (!opener || !startDetached(*opener, std::string(settings::kDashboardUrl))) {
    out.print(screens::openByHand());
  }
}

}  // namespace tovran
