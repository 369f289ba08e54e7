/*
 * Carries one invocation from the argument vector to a single handler call. Parsing comes first,
 * and when it ends the run, its text goes to standard error and neither banner nor handler
 * follows. Otherwise the API base and the command word are settled from the parsed values, and
 * routeCommand() turns the word into a handler and a node ID. The handlers share one signature so
 * that the table can hold them as plain function pointers; each passes on just the fields its
 * command uses.
 */
#include "main/front_end.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "commands/connect.hpp"
#include "commands/dashboard.hpp"
#include "commands/login.hpp"
#include "commands/servers.hpp"
#include "commands/status.hpp"
#include "common/printer.hpp"
#include "common/settings.hpp"
#include "common/text.hpp"
#include "screens/front_screens.hpp"

namespace tovran {

namespace {

// The command words, each with its handler; the lower-cased word must
// match one whole. For connect, the argument after the word is the node ID.
struct CommandRow {
  std::string_view word;
  Handler handler;
  bool nodeFollows = false;
};

constexpr std::array<CommandRow, 12> kCommands{{
    {"gui", &dispatch::gui},
    {"web", &dispatch::gui},
    {"dashboard", &dispatch::gui},
    {"help", &dispatch::help},
    {"login", &dispatch::login},
    {"logout", &dispatch::logout},
    {"status", &dispatch::status},
    {"whoami", &dispatch::status},
    {"profile", &dispatch::status},
    {"servers", &dispatch::servers},
    {"fleet", &dispatch::servers},
    {"connect", &dispatch::connect, true},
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
  // A variable that is set but empty counts as unset, so the built-in default still applies.
  if (envValue != nullptr && *envValue != '\0') return withoutTrailingSlashes(envValue);
  return std::string(settings::kDefaultApiBase);
}

std::string getApiBase(std::string_view apiFlag) {
  return resolveApiBase(apiFlag, std::getenv("TOVRANE_API_URL"));
}

std::string chooseCommandWord(const flags::Values& values) {
  if (!values.remaining.empty()) return text::toLower(values.remaining.front());
  // An e-mail flag alone implies a login, but a command word, tested first, overrides it: "--email
  // a status" runs status.
  if (!values.email.empty()) return "login";
  return "gui";
}

Route routeCommand(const std::string& word, const flags::Values& values) {
  for (const CommandRow& row : kCommands) {
    if (row.word != word) continue;
    // The size check keeps a lone "connect" from reading past the end; its node ID is then empty.
    const bool nodeGiven = row.nodeFollows && values.remaining.size() > 1;
    return {row.handler, nodeGiven ? values.remaining[1] : std::string()};
  }
  // Tried only after the whole-word table, so an exact command takes precedence over a prefix. The
  // node ID here is the lower-cased word: "IN-MUM-01" connects to "in-mum-01", while "connect
  // IN-MUM-01" keeps the case as typed.
  for (std::string_view prefix : kNodePrefixes) {
    if (word.starts_with(prefix)) return {&dispatch::connect, word};
  }
  return {&dispatch::help, {}};
}

namespace dispatch {

void gui(Printer& out, const Invocation&) {
  launchGui(out);
}

void help(Printer& out, const Invocation&) {
  out.print(screens::help());
}

void login(Printer& out, const Invocation& call) {
  handleLogin(out, call.apiBase, call.values.email, call.values.pass);
}

void logout(Printer& out, const Invocation&) {
  handleLogout(out);
}

void status(Printer& out, const Invocation& call) {
  handleStatus(out, call.apiBase);
}

void servers(Printer& out, const Invocation& call) {
  handleServers(out, call.apiBase);
}

void connect(Printer& out, const Invocation& call) {
  handleConnect(out, call.apiBase, call.nodeId, call.values.proto);
}

}  // namespace dispatch

int runFrontEnd(const std::vector<std::string>& args) {
  // Without argument zero the program goes by its own name.
  const std::string programName = args.empty() ? "tovran-vpn" : args.front();
  // An empty vector has no element to skip, and begin() + 1 would then be past its end.
  const std::vector<std::string> flagArgs(args.empty() ? args.begin() : args.begin() + 1,
                                          args.end());
  const Result<flags::Values, flags::Exit> parsed = flags::parse(flagArgs, programName);
  if (!parsed) {
    Printer(STDERR_FILENO).print(parsed.error().diagnostics);
    return parsed.error().status;
  }
  const flags::Values& values = parsed.value();
  // Parsing stopped at the command word, so in "connect x --proto y" the protocol keeps its
  // default; the warning names --proto and the command still runs.
  if (const auto misplaced = flags::misplacedFlags(values.remaining); !misplaced.empty()) {
    Printer(STDERR_FILENO).print(screens::misplacedFlagsWarning(misplaced));
  }

  const std::string apiBase = getApiBase(values.api);
  const std::string word = chooseCommandWord(values);
  Printer out(STDOUT_FILENO);
  out.print(screens::banner());

  Route route = routeCommand(word, values);
  // The invocation holds its own copy of the values and lives only until the handler returns, so a
  // handler must not keep a reference to it. Handlers return nothing, so the status is 0 once one
  // has returned.
  route.handler(out, Invocation{apiBase, values, std::move(route.nodeId)});
  return 0;
}

}  // namespace tovran
