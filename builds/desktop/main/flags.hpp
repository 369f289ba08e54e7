// The command-line flag parser: four text flags before the command word,
// with the parser's own messages and usage listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/screen_text.hpp"

namespace tovran::flags {

struct Values {
  std::string api;
  std::string email;
  std::string pass;
  std::string proto = "wireguard";
  // Arguments left after the flags, in order.
  std::vector<std::string> remaining;
};

// A command line that ends the process in the parser: a request for help
// (status 0) or a malformed command line (status 2). `diagnostics` goes to
// standard error and no command runs; the arguments it repeats (argument
// zero, a flag it does not know, a malformed argument) are outside values.
struct Exit {
  int status = 0;
  ScreenText diagnostics;
};

// Parses `args` (the arguments after argument zero) into the flag values,
// or the exit the command line asks for. `programName` is
// argument zero as invoked; the usage listing names it.
Result<Values, Exit> parse(const std::vector<std::string>& args, std::string_view programName);

// The arguments after the command word (the first of `remaining`) that
// name a flag the parser knows ("api", "email", "pass", "proto", "h" or
// "help" after one or two hyphens, alone or before an "="), each as typed
// up to its "=", so that a value written with it is never repeated. They
// are ignored there like every other argument; the front end names them.
std::vector<std::string_view> misplacedFlags(const std::vector<std::string>& remaining);

// The usage listing written after a help request or a malformed command
// line, `programName` in it as an outside value.
ScreenText usageListing(std::string_view programName);

}  // namespace tovran::flags
