#include "command_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <utility>

#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/servers.hpp"
#include "expected/status.hpp"

namespace tovran::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string nameOf(Command c) {
  switch (c) {
    case Command::Servers:
      return "servers";
    case Command::Status:
      return "status";
    case Command::Login:
      return "login";
    case Command::Connect:
      return "connect";
  }
  return "?";
}

int timeoutOf(Command c) {
  return c == Command::Servers || c == Command::Status ? 8000 : 10000;
}

int runLimitOf(Command c) {
  return (kSanitized ? 4 : 2) * timeoutOf(c);
}

std::string pathOf(Command c) {
  switch (c) {
    case Command::Servers:
      return "/servers";
    case Command::Status:
      return "/user/profile";
    case Command::Login:
      return "/auth/login";
    case Command::Connect:
      return "/vpn/session";
  }
  return "";
}

std::string methodOf(Command c) {
  return c == Command::Servers || c == Command::Status ? "GET" : "POST";
}

std::string sessionPath(const std::string& home) {
  return home + "/.tovrane/session.json";
}

void writeSessionFile(const std::string& home, const std::string& text) {
  fs::create_directories(home + "/.tovrane");
  fs::permissions(home + "/.tovrane", fs::perms::owner_all);
  std::ofstream(sessionPath(home), std::ios::binary | std::ios::trunc) << text;
}

std::string sessionWithToken(const std::string& tokenJson) {
  return "{\n  \"accessToken\": " + tokenJson +
         ",\n  \"userEmail\": \"eve@example.com\",\n  \"userName\": \"Eve\",\n"
         "  \"plan\": \"pro\",\n  \"savedAt\": \"2025-03-01T08:35:09Z\"\n}";
}

// SIGINT is blocked, or the process sleeps in rt_sigtimedwait (which lifts
// the block on the signals it waits for while it sleeps).
bool waitUntilWaitingForSignal(pid_t pid, int timeoutMs) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    std::ifstream syscallFile(proc + "/syscall");
    long number = -1;
    if (syscallFile >> number && number == SYS_rt_sigtimedwait) return true;
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      if ((mask >> (SIGINT - 1)) & 1ULL) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < deadline);
  return false;
}

std::vector<std::string> argumentsOf(Command c, const std::string& api, const std::string& email,
                                     const std::string& password) {
  std::vector<std::string> args = {"--api", api};
  switch (c) {
    case Command::Servers:
      args.push_back("servers");
      break;
    case Command::Status:
      args.push_back("status");
      break;
    case Command::Login:
      args.insert(args.end(), {"--email", email, "--pass", password, "login"});
      break;
    case Command::Connect:
      args.insert(args.end(), {"connect", kNode});
      break;
  }
  return args;
}

Started startCommand(Command c, const std::string& api, const std::string& home, bool writeSession,
                     const std::map<std::string, std::optional<std::string>>& env) {
  if (writeSession && (c == Command::Status || c == Command::Connect)) {
    writeSessionFile(home, sessionWithToken("\"" + kToken + "\""));
  }
  RunOptions options;
  options.args = argumentsOf(c, api, kEmail, kPassword);
  options.env = env;
  const auto start = Clock::now();
  return {c, std::make_unique<Process>(options, home), start};
}

Timed finishCommand(Started& s) {
  Timed timed;
  auto elapsed = [&s] {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.start).count());
  };
  Process& p = *s.process;
  const int limit = runLimitOf(s.command);
  if (s.command == Command::Connect) {
    // False as soon as the program ends without a report.
    const bool reported = p.readStdoutUntil(kTunnelActive, limit);
    timed.elapsedMs = elapsed();
    if (reported && waitUntilWaitingForSignal(p.pid(), 5000)) p.signal(SIGINT);
    timed.result = p.wait(reported ? 5000 : std::max(limit - static_cast<int>(timed.elapsedMs), 0));
  } else {
    timed.result = p.wait(limit);
    timed.elapsedMs = elapsed();
  }
  return timed;
}

Timed runCommand(Command c, const std::string& api, const std::string& home, bool writeSession) {
  Started s = startCommand(c, api, home, writeSession);
  return finishCommand(s);
}

std::vector<Timed> finishAtOnce(std::vector<Started>& started) {
  std::vector<Timed> runs(started.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < started.size(); ++i) {
    threads.emplace_back([&runs, &started, i] { runs[i] = finishCommand(started[i]); });
  }
  for (std::thread& t : threads) t.join();
  return runs;
}

std::vector<CommandRun> runAllAtOnce(const std::vector<Job>& jobs, std::size_t atOnce) {
  atOnce = std::clamp<std::size_t>(atOnce, 1, std::max<std::size_t>(jobs.size(), 1));
  std::vector<CommandRun> runs;
  for (std::size_t first = 0; first < jobs.size(); first += atOnce) {
    const std::size_t end = std::min(jobs.size(), first + atOnce);
    std::vector<std::unique_ptr<Sandbox>> sandboxes;
    std::vector<Started> started;
    for (std::size_t i = first; i < end; ++i) {
      sandboxes.push_back(std::make_unique<Sandbox>());
      const std::string& home = sandboxes.back()->home();
      if (jobs[i].prepare) jobs[i].prepare(home);
      started.push_back(
          startCommand(jobs[i].command, jobs[i].api, home, !jobs[i].prepare, jobs[i].env));
    }
    std::vector<Timed> timed = finishAtOnce(started);
    for (std::size_t i = first; i < end; ++i) {
      runs.push_back({jobs[i].command, sandboxes[i - first]->home(), std::move(timed[i - first])});
    }
  }
  return runs;
}

std::vector<CommandRun> runEachAtOnce(const std::string& api,
                                      const std::vector<Command>& commands) {
  std::vector<Job> jobs;
  for (const Command c : commands) jobs.push_back({c, api});
  return runAllAtOnce(jobs);
}

void runEveryCommandAgainst(const std::vector<std::string>& apis,
                            const std::vector<std::string>& names,
                            const std::function<void(std::size_t which, const CommandRun& run,
                                                     const std::string& api)>& check) {
  std::vector<Job> jobs;
  for (const std::string& api : apis) {
    for (const Command c : kAllCommands) jobs.push_back({c, api});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t which = i / std::size(kAllCommands);
    SCOPED_TRACE(names[which] + " / " + nameOf(runs[i].command));
    expectHealthyEnd(names[which], runs[i].command, runs[i].timed);
    check(which, runs[i], jobs[i].api);
  }
}

std::string describe(const std::string& label, Command c, const Timed& timed) {
  return label + " / " + nameOf(c) + ": " + std::to_string(timed.elapsedMs) + " ms, peak RSS " +
         std::to_string(timed.result.maxRssKb) + " KiB";
}

void expectHealthyEnd(const std::string& label, Command c, const Timed& timed) {
  ::testing::Test::RecordProperty(
      label + "/" + nameOf(c),
      std::to_string(timed.elapsedMs) + " ms, " + std::to_string(timed.result.maxRssKb) + " KiB");
  EXPECT_EQ(timed.result.spawnError, "");
  EXPECT_FALSE(timed.result.timedOut)
      << describe(label, c, timed) << ": still running after " << runLimitOf(c) << " ms";
  EXPECT_EQ(timed.result.termSignal, 0) << describe(label, c, timed);
  EXPECT_EQ(timed.result.exitStatus, 0) << describe(label, c, timed);
  EXPECT_EQ(timed.result.err, "");
  if (!kSanitized) {
    EXPECT_LT(timed.result.maxRssKb, kRssLimitKb) << describe(label, c, timed);
  }
  EXPECT_EQ(timed.result.out.find(kPassword), std::string::npos);
  EXPECT_EQ(timed.result.out.find(kToken), std::string::npos);
}

std::string failedAnswer(Command c, const std::string& api, const std::string& loginBody) {
  switch (c) {
    case Command::Servers:
      return serversOutputWithoutList(api);
    case Command::Status:
      return kBanner + statusQuery(api) + kExpiredToken;
    case Command::Login:
      return kBanner + authenticating(api) + kAuthFailed + loginBody + "\n";
    case Command::Connect:
      return kBanner + connectUntilWait(kFallbackAddress, kNode, kDefaultGateway, "WIREGUARD") +
             closingLines(kNode);
  }
  return "";
}

std::string goodAnswer(Command c, const std::string& api, const std::string& home) {
  switch (c) {
    case Command::Servers:
      return serversOutputWithRows(
          api,
          serviceRows({{"big-01", "", "Iceland", "Reykjavik", "big-01.example.test", "7", "3"}}));
    case Command::Status:
      return kBanner + statusQuery(api) +
             statusReport({"Big", "big@example.com", "Pro", "PRO", kActiveLabel, "2030-01-01", "5",
                           "2", "1", "100"},
                          false);
    case Command::Login:
      return kBanner + authenticating(api) +
             loginSuccessLines("Big", kEmail, "PRO", sessionPath(home));
    case Command::Connect:
      return kBanner + connectUntilWait("10.9.9.9/32", kNode, "big.gw.example.test", "WIREGUARD") +
             closingLines(kNode);
  }
  return "";
}

void expectNoResponse(Command c, const std::string& api, const Timed& timed,
                      const std::string& causeStart) {
  const std::string& out = timed.result.out;
  std::string head;
  switch (c) {
    case Command::Servers:
      EXPECT_EQ(out, serversOutputWithoutResponse(api));
      return;
    case Command::Status:
      head = kBanner + statusQuery(api) + statusNoResponse(api);
      break;
    case Command::Login:
      head = kBanner + authenticating(api) + loginNoResponse(api);
      break;
    case Command::Connect:
      head = kBanner + announcement(kNode, "WIREGUARD") + connectNoResponse(api);
      break;
  }
  ASSERT_TRUE(out.starts_with(head + causeStart)) << out;
  const std::string cause = out.substr(head.size());
  EXPECT_EQ(cause.find('\n'), cause.size() - 1) << "one line only: " << cause;
}

void routeAll(FakeService& service, const Reply& reply, const std::string& base) {
  for (const Command c : kAllCommands) service.route(methodOf(c), base + pathOf(c), reply);
}

Reply jsonReply(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

void sendLargeBody(RawServer::Connection& c, const std::string& prefix, char fill,
                   std::uint64_t fillBytes, const std::string& suffix) {
  const std::uint64_t total = prefix.size() + fillBytes + suffix.size();
  if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(total) + "\r\nConnection: close\r\n\r\n") ||
      !c.send(prefix)) {
    return;
  }
  const std::string chunk(std::size_t{1} << 20, fill);
  for (std::uint64_t left = fillBytes; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    if (!c.send(std::string_view(chunk).substr(0, n))) return;
    left -= n;
  }
  c.send(suffix);
}

void sendRepeated(RawServer::Connection& c, const std::string& status, const std::string& prefix,
                  const std::string& unit, std::uint64_t count) {
  const std::uint64_t total = prefix.size() + unit.size() * count;
  if (!c.send("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(total) + "\r\nConnection: close\r\n\r\n") ||
      !c.send(prefix)) {
    return;
  }
  // About a mebibyte of whole units per send.
  const std::uint64_t perChunk = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / unit.size());
  std::string chunk;
  for (std::uint64_t i = 0; i < perChunk; ++i) chunk += unit;
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t n = std::min(left, perChunk);
    if (!c.send(std::string_view(chunk).substr(0, n * unit.size()))) return;
    left -= n;
  }
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& ch : out) ch = static_cast<char>(gen() & 0xFF);
  return out;
}

}  // namespace tovran::e2e
