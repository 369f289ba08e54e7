// The command line: the input split at NUL bytes is the argument vector
// after argument zero.
//
// Properties:
//  - flags::parse returns the values or an exit for any arguments;
//  - when it ends the program: status 0 with exactly the usage listing
//    (a help request), or status 2 with a message line followed by the
//    usage listing;
//  - otherwise: status 0, no diagnostics, `remaining` is a suffix of the
//    arguments, and it starts with a flag-shaped word only right after a
//    "--" that ended the flags;
//  - the command word is the lower-cased first remaining argument (same
//    number of code points, valid UTF-8), else "login" when an e-mail was
//    given, else "gui"; a connect route carries the node the words name;
//  - the API base from a non-empty --api value is that value without its
//    trailing slashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "main/flags.hpp"
#include "main/front_end.hpp"
#include "property.hpp"

namespace tovran::fuzz {
namespace {

constexpr std::string_view kProgram = "tovran-vpn";

std::string describe(const std::vector<std::string>& args) {
  std::string out = "args:";
  for (const std::string& a : args) out += " " + printable(a, 80);
  return out;
}

bool flagShaped(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-';
}

void checkCommandLine(const std::vector<std::string>& args) {
  const auto context = [&] { return describe(args); };
  const Result<flags::Values, flags::Exit> outcome = flags::parse(args, kProgram);
  const std::string usage = flags::usageListing(kProgram).text();

  if (!outcome.ok()) {
    const std::string& d = outcome.error().diagnostics.text();
    const int status = outcome.error().status;
    require(status == 0 || status == 2, "exit status 0 or 2", context);
    require(!d.empty() && d.ends_with(usage), "diagnostics end with the usage listing",
            [&] { return context() + "\ndiagnostics: " + printable(d); });
    if (status == 0) {
      require(d == usage, "a help request prints the usage listing alone",
              [&] { return context() + "\ndiagnostics: " + printable(d); });
    } else {
      const std::string_view message = std::string_view(d).substr(0, d.size() - usage.size());
      require(message.size() >= 2 && message.back() == '\n',
              "a malformed command line gets a message line before the usage listing",
              [&] { return context() + "\ndiagnostics: " + printable(d); });
    }
    return;
  }

  const flags::Values& values = outcome.value();
  const std::vector<std::string>& remaining = values.remaining;
  require(remaining.size() <= args.size() &&
              std::equal(remaining.begin(), remaining.end(),
                         args.end() - static_cast<std::ptrdiff_t>(remaining.size())),
          "remaining is a suffix of the arguments",
          [&] { return context() + "\nremaining " + describe(remaining); });
  const std::size_t firstRemaining = args.size() - remaining.size();
  if (!remaining.empty() && flagShaped(remaining.front())) {
    require(firstRemaining > 0 && args[firstRemaining - 1] == "--",
            "a flag-shaped word is left over only after \"--\"",
            [&] { return context() + "\nremaining " + describe(remaining); });
  }

  const std::string word = chooseCommandWord(values);
  if (remaining.empty()) {
    require(word == (values.email.empty() ? "gui" : "login"),
            "without words the command is login (with an e-mail) or gui",
            [&] { return context() + "\nword " + printable(word); });
  } else {
    const std::string& first = remaining.front();
    require(word == text::toLower(first), "the command word is the lower-cased first word",
            [&] { return context() + "\nword " + printable(word); });
    require(text::isValidUtf8(word) && text::codePointCount(word) == text::codePointCount(first),
            "lower-casing keeps the code points and gives valid UTF-8",
            [&] { return context() + "\nword " + printable(word); });
  }

  const Route route = routeCommand(word, values);
  if (route.handler == &dispatch::connect) {
    const std::string expected =
        word == "connect" ? (remaining.size() > 1 ? remaining[1] : std::string()) : word;
    require(route.nodeId == expected, "connect runs with the node the words name",
            [&] { return context() + "\nnode " + printable(route.nodeId); });
  } else {
    require(route.nodeId.empty(), "only connect carries a node", context);
  }

  if (!values.api.empty()) {
    const std::string base = resolveApiBase(values.api, nullptr);
    const std::string_view api = values.api;
    require(api.starts_with(base) && (base.empty() || base.back() != '/') &&
                api.find_first_not_of('/', base.size()) == std::string_view::npos,
            "the API base is the --api value without trailing slashes",
            [&] { return context() + "\nbase " + printable(base); });
  }
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovran::fuzz::checkCommandLine(
      tovran::fuzz::splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
