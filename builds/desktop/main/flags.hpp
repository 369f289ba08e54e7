// The command-line flag parser: four text flags before the command word,
// with the parser's own messages and usage listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovran::flags {

struct Values {
  std::string api;
  std::string email;
  std::string pass;
  std::string proto = "wireguard";
  // Arguments left after the flags, in order.
  std::vector<std::string> remaining;
};

// What the parser decided. When `exit` is set the process ends with
// `exitStatus` after `diagnostics` is written to standard error and no
// command runs.
struct Outcome {
  Values values;
  bool exit = false;
  int exitStatus = 0;
  std::string diagnostics;
};

// Parses `args` (the arguments after argument zero). `programName` is
// argument zero as invoked; the usage listing names it.
Outcome parse(const std::vector<std::string>& args, std::string_view programName);

// The usage listing written after a help request or a malformed command line.
std::string usageListing(std::string_view programName);

}  // namespace tovran::flags
