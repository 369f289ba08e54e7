/*
 * Turns the arguments after argument zero into four text values and a remainder, or into an exit
 * status with text to print. The kFlags table drives both directions: parse() finds a row by name
 * and writes through its member pointer, and usageListing() walks the same rows. Parsing runs left
 * to right and stops at the first argument that is not a flag, so whatever follows the command
 * word stays in `remaining`, where misplacedFlags() can look for flag names afterwards.
 */
#include "main/flags.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "common/settings.hpp"

namespace tovran::flags {

namespace {

struct FlagSpec {
  std::string_view name;
  // Feeds the usage listing only; the default that takes effect is the initializer in Values, so
  // the two must be changed together.
  std::string_view defaultValue;
  std::string Values::*member;
};

// Sorted by name: the usage listing follows this order.
constexpr std::array<FlagSpec, 4> kFlags{{
    {"api", "", &Values::api},
    {"email", "", &Values::email},
    {"pass", "", &Values::pass},
    {"proto", "wireguard", &Values::proto},
}};

std::string usageText(std::string_view name) {
  if (name == "api") {
    return "Tovrane VPN API Base URL (defaults to " + std::string(settings::kDefaultApiBase) + ")";
  }
  if (name == "email") return "User email for non-interactive login";
  if (name == "pass") return "User password for non-interactive login";
  // Reached for every name not tested above, so a new row in kFlags needs its own branch or it is
  // described as the protocol.
  return "Tunnel protocol: wireguard or tor_stealth";
}

const FlagSpec* findFlag(std::string_view name) {
  for (const FlagSpec& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Double-quoted form of a text, as the usage listing shows defaults.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The message line of a malformed command line, then the usage listing.
Failure<Exit> malformed(ScreenText message, std::string_view programName) {
  message.own("\n").append(usageListing(programName));
  return fail(Exit{2, std::move(message)});
}

}  // namespace

ScreenText usageListing(std::string_view programName) {
  ScreenText out = ScreenText::around("Usage of ", programName, ":\n");
  for (const FlagSpec& f : kFlags) {
    out.own("  -").own(f.name).own(" string\n");
    out.own("    \t").own(usageText(f.name));
    if (!f.defaultValue.empty()) out.own(" (default ").own(quoted(f.defaultValue)).own(")");
    out.own("\n");
  }
  return out;
}

// The views returned point into the strings of `remaining`, which must outlive them.
std::vector<std::string_view> misplacedFlags(const std::vector<std::string>& remaining) {
  std::vector<std::string_view> found;
  for (std::size_t i = 1; i < remaining.size(); ++i) {
    const std::string_view arg = remaining[i];
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::size_t hyphens = arg[1] == '-' ? 2 : 1;
    const std::string_view word = arg.substr(0, arg.find('='));
    const std::string_view name = word.substr(std::min(hyphens, word.size()));
    if (findFlag(name) != nullptr || name == "h" || name == "help") found.push_back(word);
  }
  return found;
}

Result<Values, Exit> parse(const std::vector<std::string>& args, std::string_view programName) {
  Values values;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // a word or "-" ends the flags
    if (arg == "--") {
      ++i;
      break;
    }
    ++i;
    const std::size_t hyphens = arg[1] == '-' ? 2 : 1;
    std::string name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return malformed(ScreenText::around("bad flag syntax: ", arg, ""), programName);
    }
    bool hasValue = false;
    std::string value;
    // Splits at the first "=": proto=a=b gives the name proto and the value a=b, and api= gives an
    // empty value without taking the next argument.
    if (const auto eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const FlagSpec* flag = findFlag(name);
    if (flag == nullptr) {
      if (name == "h" || name == "help") {
        return fail(Exit{0, usageListing(programName)});
      }
      return malformed(ScreenText::around("flag provided but not defined: -", name, ""),
                       programName);
    }
    if (!hasValue) {
      if (i >= args.size()) {
        return malformed(ScreenText::ownText("flag needs an argument: -" + name), programName);
      }
      // The next argument is the value whatever it looks like: in "--email --pass", the e-mail
      // becomes "--pass".
      value = args[i++];
    }
    // A repeated flag overwrites the earlier value, so the last one wins.
    values.*(flag->member) = std::move(value);
  }
  values.remaining.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return values;
}

}  // namespace tovran::flags
