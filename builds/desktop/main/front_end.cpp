#include "main/front_end.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "commands/connect.hpp"
#include "commands/dashboard.hpp"
#include "commands/login.hpp"
#include "commands/servers.hpp"
#include "commands/status.hpp"
#include "common/console.hpp"
#include "common/printer.hpp"
#include "common/settings.hpp"
#include "common/text.hpp"
#include "screens/front_screens.hpp"

namespace tovran {

namespace {

struct CommandWord {
  std::string_view word;
  Command command;
};

constexpr std::array<CommandWord, 11> kCommandWords{{
    {"gui", Command::Gui},
    {"web", Command::Gui},
    {"dashboard", Command::Gui},
    {"help", Command::Help},
    {"login", Command::Login},
    {"logout", Command::Logout},
    {"status", Command::Status},
    {"whoami", Command::Status},
    {"profile", Command::Status},
    {"servers", Command::Servers},
    {"fleet", Command::Servers},
}};

// A word with one of these prefixes is a bare node ID.
constexpr std::array<std::string_view, 6> kNodePrefixes{"in-", "sg-", "de-", "us-", "jp-", "ch-"};

std::string withoutTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string resolveApiBase(std::string_view apiFlag, const char* envValue) {
  if (!apiFlag.empty()) return withoutTrailingSlashes(apiFlag);
  if (envValue != nullptr && *envValue != '\0') return withoutTrailingSlashes(envValue);
  return std::string(settings::kDefaultApiBase);
}

std::string getApiBase(std::string_view apiFlag) {
  return resolveApiBase(apiFlag, std::getenv("TOVRANE_API_URL"));
}

std::string chooseCommandWord(const flags::Values& values) {
  if (!values.remaining.empty()) return text::toLower(values.remaining.front());
  if (!values.email.empty()) return "login";
  return "gui";
}

Route routeCommand(const std::string& word, const flags::Values& values) {
  for (const CommandWord& entry : kCommandWords) {
    if (entry.word == word) return {entry.command, {}};
  }
  if (word == "connect") {
    return {Command::Connect, values.remaining.size() > 1 ? values.remaining[1] : std::string()};
  }
  for (std::string_view prefix : kNodePrefixes) {
    if (word.starts_with(prefix)) return {Command::Connect, word};
  }
  return {Command::Help, {}};
}

int runFrontEnd(const std::vector<std::string>& args) {
  // Without argument zero the program goes by its own name.
  const std::string programName = args.empty() ? "tovran-vpn" : args.front();
  const std::vector<std::string> flagArgs(args.empty() ? args.begin() : args.begin() + 1,
                                          args.end());
  const Result<flags::Values, flags::Exit> parsed = flags::parse(flagArgs, programName);
  if (!parsed) {
    console::printError(parsed.error().diagnostics);
    return parsed.error().status;
  }
  const flags::Values& values = parsed.value();
  if (const auto misplaced = flags::misplacedFlags(values.remaining); !misplaced.empty()) {
    Printer(STDERR_FILENO).print(screens::misplacedFlagsWarning(misplaced));
  }

  const std::string apiBase = getApiBase(values.api);
  const std::string word = chooseCommandWord(values);
  Printer out(STDOUT_FILENO);
  out.print(screens::banner());

  const Route route = routeCommand(word, values);
  switch (route.command) {
    case Command::Gui:
      launchGui(out);
      break;
    case Command::Help:
      out.print(screens::help());
      break;
    case Command::Login:
      handleLogin(out, apiBase, values.email, values.pass);
      break;
    case Command::Logout:
      handleLogout(out);
      break;
    case Command::Status:
      handleStatus(out, apiBase);
      break;
    case Command::Servers:
      handleServers(out, apiBase);
      break;
    case Command::Connect:
      handleConnect(out, apiBase, route.nodeId, values.proto);
      break;
  }
  return 0;
}

}  // namespace tovran
