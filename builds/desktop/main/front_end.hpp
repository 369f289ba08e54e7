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

enum class Command { Gui, Help, Login, Logout, Status, Servers, Connect };

// The command a word selects, and for connect the node ID it runs with.
struct Route {
  Command command = Command::Help;
  std::string nodeId;
};
Route routeCommand(const std::string& word, const flags::Values& values);

// Runs one invocation; returns the process exit status. `args` holds the
// whole argument vector, argument zero included (it may be empty).
int runFrontEnd(const std::vector<std::string>& args);

}  // namespace tovran
