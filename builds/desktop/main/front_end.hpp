// The spine of an invocation: parse flags, resolve the API base, choose the
// command word, print the banner and run exactly one command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/flags.hpp"

namespace tovran {

// The API base from the `api` flag value, else `envValue` (the value of
// TOVRANE_API_URL, null when unset), else the built-in default. Trailing
// slashes are removed from a value that was not empty.
std::string resolveApiBase(std::string_view apiFlag, const char* envValue);

// resolveApiBase with the process environment.
std::string getApiBase(std::string_view apiFlag);

// The lower-cased first remaining argument, else "login" when an e-mail
// was given, else "gui".
std::string chooseCommandWord(const flags::Values& values);

class Printer;

// What every command handler is given.
struct Invocation {
  std::string apiBase;
  flags::Values values;
  // connect's node ID: the command word itself when it is a bare node ID,
  // else the argument after "connect", else empty. Empty for the others.
  std::string nodeId;
};

// A command as the dispatch table holds it.
using Handler = void (*)(Printer& out, const Invocation& call);

// The handlers of the dispatch table: each runs one command with what it
// reads of the invocation.
namespace dispatch {
void gui(Printer& out, const Invocation& call);
void help(Printer& out, const Invocation& call);
void login(Printer& out, const Invocation& call);
void logout(Printer& out, const Invocation& call);
void status(Printer& out, const Invocation& call);
void servers(Printer& out, const Invocation& call);
void connect(Printer& out, const Invocation& call);
}  // namespace dispatch

// The handler a command word selects (help when none does), and the node
// ID connect would run with.
struct Route {
  Handler handler = &dispatch::help;
  std::string nodeId;
};
Route routeCommand(const std::string& word, const flags::Values& values);

// Runs one invocation; returns the process exit status. `args` holds the
// whole argument vector, argument zero included (it may be empty).
int runFrontEnd(const std::vector<std::string>& args);

}  // namespace tovran
