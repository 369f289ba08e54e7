// The README's walk-through ("Try the whole flow"), run as written: its
// commands against the demo service, their output compared with the
// README's blocks. Ports and the home directory are masked; everything else
// must be as shown, so a changed message fails here until the README shows
// it. The README is read when the test runs, not when it is built.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dev_service_process.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

const std::string kReadme = TOVRAN_README;
const std::string kDevService = TOVRAN_DEV_SERVICE;
constexpr int kWaitMs = 20000;

// ---------------------------------------------------------------- the README

// One command of a walk-through block and the output shown under it.
struct ShownCommand {
  std::string line;    // as written after "$ "
  std::string output;  // the lines under it, each with its line feed
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The walk-through's section: from its heading to the next one.
std::string walkThroughSection(const std::string& readme) {
  const std::string heading = "\n## Try the whole flow\n";
  const std::size_t start = readme.find(heading);
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n## ", start + heading.size());
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The fenced blocks of the section, each as its commands with their output.
std::vector<std::vector<ShownCommand>> fencedBlocks(const std::string& section) {
  std::vector<std::vector<ShownCommand>> blocks;
  bool inside = false;
  for (const std::string& line : lines(section)) {
    if (line.starts_with("```")) {
      inside = !inside;
      if (inside) blocks.emplace_back();
      continue;
    }
    if (!inside) continue;
    if (line.starts_with("$ ")) {
      blocks.back().push_back({line.substr(2), ""});
    } else if (!blocks.back().empty()) {
      blocks.back().back().output += line + "\n";
    }
  }
  return blocks;
}

// The indented block (four spaces) whose first line starts with `lead`.
std::string indentedBlock(const std::string& section, const std::string& lead) {
  std::string block;
  bool inside = false;
  for (const std::string& line : lines(section)) {
    if (!inside && line.starts_with("    " + lead)) inside = true;
    if (!inside) continue;
    if (!line.starts_with("    ")) break;
    block += line.substr(4) + "\n";
  }
  return block;
}

// The words of a command line after "tovran-vpn", without a trailing
// "# comment".
std::vector<std::string> arguments(std::string line) {
  if (const std::size_t hash = line.find(" #"); hash != std::string::npos) line.resize(hash);
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  if (!words.empty() && words.front() == "tovran-vpn") words.erase(words.begin());
  return words;
}

// ---------------------------------------------------------------- the program

// Ports and the home directory, as the README writes them.
std::string masked(std::string text, const std::string& home) {
  text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
  if (!home.empty()) {
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at)) {
      text.replace(at, home.size(), "/home/you");
    }
  }
  return text;
}

struct Outcome {
  std::string shown;  // what the user saw: standard output, or the terminal
  int exitStatus = -1;
};

class WalkThrough {
 public:
  explicit WalkThrough(const std::string& api) : api_(api) {}

  // Runs one command as the walk-through does: login and connect on a
  // terminal (typing the demo account's answers, or Ctrl+C once the tunnel
  // is up), the others with their output read through a pipe.
  Outcome run(const std::vector<std::string>& args) const {
    RunOptions o = options(args);
    const bool login = !args.empty() && args.front() == "login";
    const bool connect = !args.empty() && args.front() == "connect";
    if (!login && !connect) {
      const RunResult r = sandbox_.run(o);
      return {r.out, r.exitStatus};
    }
    o.stdinIsTerminal = true;
    o.stdoutIsTerminal = true;
    Process p = sandbox_.start(o);
    if (login) {
      if (p.readTerminalUntil("Email: ", kWaitMs)) p.writeStdin("demo@tovrane.test\n");
      if (p.readTerminalUntil("Password: ", kWaitMs) && p.waitForTerminalEcho(false, kWaitMs)) {
        p.writeStdin("demo\n");
      }
    } else if (p.readTerminalUntil("Press Ctrl+C", kWaitMs) && p.readTerminalUntil("\n", kWaitMs)) {
      p.writeStdin("\x03");
    }
    const RunResult r = p.wait(kWaitMs);
    return {r.tty, r.exitStatus};
  }

  const std::string& home() const { return sandbox_.home(); }
  void aimAt(const std::string& api) { api_ = api; }

 private:
  RunOptions options(const std::vector<std::string>& args) const {
    RunOptions o;
    o.args = args;
    o.env["TOVRANE_API_URL"] = api_;
    // No desktop opener to be found, as on the machine the README shows.
    o.env["PATH"] = sandbox_.home();
    o.timeoutMs = kWaitMs;
    return o;
  }

  Sandbox sandbox_;
  std::string api_;
};

// The banner, which the README shows under the first command only.
std::string bannerOf(const std::string& output) {
  std::size_t end = output.find("====\n\n");
  if (end == std::string::npos) return {};
  return output.substr(0, end + 6);
}

TEST(TryTheWholeFlow, EveryBlockIsWhatTheProgramPrints) {
  const std::string section = walkThroughSection(readFile(kReadme));
  ASSERT_FALSE(section.empty()) << "no \"Try the whole flow\" section in " << kReadme;
  const std::vector<std::vector<ShownCommand>> blocks = fencedBlocks(section);
  ASSERT_EQ(blocks.size(), 2u) << "the walk-through has two blocks of commands: the active plan, "
                                  "then the expired one";

  std::optional<DevServiceProcess> service;
  service.emplace(kDevService, std::vector<std::string>{}, kWaitMs);
  ASSERT_FALSE(service->api().empty()) << service->printed();
  const std::string port = service->port();
  EXPECT_EQ(masked(indentedBlock(section, "tovrane-dev-service listening"), ""),
            masked(service->printed(), ""))
      << "the service's two lines";

  WalkThrough walk(service->api());
  std::string banner;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b == 1) {
      // Stopped and started again on the same port, with the plan expired.
      service.reset();
      service.emplace(kDevService, std::vector<std::string>{"--port", port, "--expired"}, kWaitMs);
      ASSERT_EQ(service->port(), port) << service->printed();
      EXPECT_NE(service->printed().find(", plan expired\n"), std::string::npos)
          << service->printed();
      walk.aimAt(service->api());
    }
    for (const ShownCommand& command : blocks[b]) {
      Outcome outcome = walk.run(arguments(command.line));
      if (banner.empty()) {
        banner = bannerOf(outcome.shown);
      } else if (outcome.shown.starts_with(banner)) {
        outcome.shown.erase(0, banner.size());
      }
      EXPECT_EQ(masked(command.output, ""), masked(outcome.shown, walk.home()))
          << "$ " << command.line;
      EXPECT_EQ(outcome.exitStatus, 0) << "$ " << command.line;
    }
  }
}

}  // namespace
}  // namespace tovran::e2e
