// The program against services, files and command lines that are broken or
// out to harm it. Everything it reads (the command line, the session file,
// whatever answers at the API base) is untrusted, and none of it may crash
// the program, hold it past its time-outs (8 s for servers and status,
// 10 s for login and connect), make its memory grow with the input, or make
// it do anything but what the command is for. Each case checks the whole
// output against what the command prints for a failed, undecodable or (for
// a body that is cut short but still decodes) successful answer, a normal
// end with status 0 and nothing on standard error, the time taken and the
// peak resident memory of the process.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"

namespace tovran::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The program keeps at most this much of a body.
constexpr std::size_t kBodyCap = std::size_t{64} << 20;
// Peak resident memory allowed to one run: a few copies of one capped body
// (the body, the parser's copy of a long string, a message built from the
// body) and the program itself. The instrumented build keeps freed memory
// in quarantine and shadow memory besides.
constexpr long kRssLimitKb = kSanitized ? 1024L * 1024 : 288L * 1024;
// How far past its time-out a command may end.
constexpr int kSlackMs = kSanitized ? 4000 : 2000;
// The harness's own limit for one run: well past every bound checked.
constexpr int kRunLimitMs = 30000;

// ---------------------------------------------------------------- texts

const std::string kWarningSign = "\xE2\x9A\xA0\xEF\xB8\x8F";  // U+26A0 U+FE0F
const std::string kCross = "\xE2\x9D\x8C";                    // U+274C
const std::string kBullet = "   \xE2\x80\xA2 ";               // three spaces, U+2022, space
const std::string kCheck = "\xE2\x9C\x93";                    // U+2713
const std::string kGlobe = "\xF0\x9F\x8C\x90";                // U+1F310
const std::string kShield = "\xF0\x9F\x9B\xA1\xEF\xB8\x8F";   // U+1F6E1 U+FE0F
const std::string kReplacement = "\xEF\xBF\xBD";              // U+FFFD

const std::string kToken = "hostile-test-token";
const std::string kEmail = "eve@example.com";
const std::string kPassword = "Pw-hostile-7781";
const std::string kNode = "de-fra-01";
const std::string kDefaultGateway = "in-mum-01.gw.tovrane.net";
const std::string kFallbackAddress = "10.8.0.42/32";

// `s` padded with spaces to `width` code points.
std::string pad(std::string s, std::size_t width) {
  std::size_t n = 0;
  for (const unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  if (n < width) s.append(width - n, ' ');
  return s;
}

std::string serversQuery(const std::string& api) {
  return "\xF0\x9F\x93\xA1 Querying global edge fleet from: " + api + "/servers ...\n\n";
}

const std::string kOfflineWarning = kWarningSign + " Using offline fallback edge registry:\n\n";

std::string fallbackTable() {
  struct Row {
    const char* id;
    const char* location;
    int ping;
  };
  const Row rows[] = {
      {"in-mum-01", "\U0001F1EE\U0001F1F3 India \u2014 Mumbai Edge", 12},
      {"sg-sin-01", "\U0001F1F8\U0001F1EC Singapore \u2014 Jurong", 24},
      {"de-fra-01", "\U0001F1E9\U0001F1EA Germany \u2014 Frankfurt", 78},
      {"us-nyc-01", "\U0001F1FA\U0001F1F8 USA \u2014 New York Metro", 110},
      {"jp-tyo-01", "\U0001F1EF\U0001F1F5 Japan \u2014 Tokyo Shinjuku", 82},
      {"ch-zrh-01", "\U0001F1E8\U0001F1ED Switzerland \u2014 Zurich Onion", 85},
  };
  std::string out = pad("NODE ID", 12) + " " + pad("LOCATION", 28) + " " +
                    pad("ENDPOINT HOST", 28) + " " + pad("LATENCY", 10) + "\n" +
                    std::string(72, '-') + "\n";
  for (const Row& r : rows) {
    out += pad(r.id, 12) + " " + pad(r.location, 28) + " " +
           pad(std::string(r.id) + ".gw.tovrane.net", 28) + " " + std::to_string(r.ping) + " ms\n";
  }
  return out;
}

struct ServerRow {
  std::string id, flag, country, city, host, ping, load;
};

std::string serviceTable(const std::vector<ServerRow>& rows) {
  std::string out = pad("NODE ID", 12) + " " + pad("LOCATION", 26) + " " +
                    pad("ENDPOINT HOST", 26) + " " + pad("LATENCY", 10) + " " + pad("LOAD", 8) +
                    "\n" + std::string(80, '-') + "\n";
  for (const ServerRow& r : rows) {
    out += pad(r.id, 12) + " " + (r.flag.empty() ? kGlobe : r.flag) + " " +
           pad(r.country + " - " + r.city, 22) + " " + pad(r.host, 26) + " " + r.ping + " ms     " +
           r.load + "%\n";
  }
  return out + "\nTo connect: tovran-vpn connect in-mum-01 --proto wireguard\n";
}

std::string statusQuery(const std::string& api) {
  return "\xF0\x9F\x93\xA1 Querying profile and subscription status from " + api +
         "/user/profile ...\n\n";
}

const std::string kExpiredLine =
    kWarningSign + " Session token may be expired. Please re-authenticate: tovran-vpn login\n";

const std::string kNetworkBlock = kShield + "  NETWORK SECURITY SHIELD:\n   " + kCheck +
                                  " Fail-Closed Kill Switch: ARMED\n   " + kCheck +
                                  " DNS Leak Resolver:       ACTIVE (Zero-Log 10.13.0.1)\n   " +
                                  kCheck + " Virtual TUN/TAP Driver:  READY (linux)\n\n";

const std::string kNoSession = kWarningSign +
                               "  No active login session found on this device.\n"
                               "Please sign in first: tovran-vpn login\n"
                               "Or visit the web portal to register: " +
                               kDashboardUrl + "\n\n" + kNetworkBlock;

// The account report as printed; numbers as the service wrote them.
struct Profile {
  std::string name, email, planName, tier, statusLabel, expires, remaining, maxDevices, active,
      speed;
  bool isActive = false;  // "effective_status" is exactly "active"
};

std::string statusReport(const Profile& p) {
  const std::string rule(68, '-');
  std::string out =
      rule + "\n" + "\xF0\x9F\x91\xA4 USER ACCOUNT:        " + p.name + " <" + p.email + ">\n" +
      "\xF0\x9F\x93\xA6 SUBSCRIPTION PLAN:   " + p.planName + " (Tier: " + p.tier + ")\n" +
      "\xF0\x9F\x93\xB6 SUBSCRIPTION STATUS: " + p.statusLabel + "\n" +
      "\xE2\x8F\xB3 VALIDITY / EXPIRY:   " + p.expires + " (" + p.remaining + " days remaining)\n" +
      "\xF0\x9F\x93\xB1 CONCURRENT DEVICES:  " + p.maxDevices + " allowed (" + p.active +
      " active sessions)\n" + "\xE2\x9A\xA1 BANDWIDTH SPEED:     Up to " + p.speed + " Mbps\n" +
      rule + "\n\n";
  if (!p.isActive) {
    out += kWarningSign + "  Your plan is expired or inactive.\n" +
           "\xF0\x9F\x91\x89 Please upgrade or renew your plan at: " + kDashboardUrl + "\n\n";
  }
  return out + kNetworkBlock;
}

std::string authenticating(const std::string& api) {
  return "\nAuthenticating credentials against " + api + "/auth/login ...\n";
}

const std::string kAuthFailed = kCross + " Authentication Failed: ";

std::string loginSuccess(const std::string& name, const std::string& tier,
                         const std::string& home) {
  return loginSuccessLines(name, kEmail, tier, home + "/.tovrane/session.json");
}

std::string announcement(const std::string& node, const std::string& protocolShown) {
  return "\xF0\x9F\x9A\x80 Initiating quantum handshake to [" + node + "] via " + protocolShown +
         "...\n";
}

const std::string kTunnelActive =
    "\xE2\x9A\xA1 Tunnel active. Press Ctrl+C to terminate connection and restore routes.\n";

// Everything connect prints on its report path, up to and including the
// closing lines after SIGINT.
std::string connectReport(const std::string& address, const std::string& gateway,
                          const std::string& node = kNode) {
  return announcement(node, "WIREGUARD") +
         "\xF0\x9F\x94\x91 Generating local Curve25519 ephemeral keypair...\n" + "\n" + kShield +
         "  TUNNEL ESTABLISHED & PROTECTED!\n" + kBullet + "Assigned IP:       " + address + "\n" +
         kBullet + "Cryptography:      ChaCha20-Poly1305 AEAD / Noise_IK\n" + kBullet +
         "Edge Gateway:      " + node + " (" + gateway + ")\n" + kBullet +
         "Protocol:          WIREGUARD\n" + kBullet +
         "Fail-Closed Kill:  ACTIVE (0 bytes leaked)\n" + kBullet +
         "DNS Nameserver:    10.13.0.1 (Zero-Log Recursive)\n\n" + kTunnelActive + "\n" +
         "\xF0\x9F\x94\x8C Disconnecting from [" + node + "]...\n" + kCheck +
         " Restoring standard network routes and DNS configuration.\n" + kCheck +
         " Security session closed safely.\n";
}

std::string denial(const std::string& message) {
  return "\n" + kCross + " CONNECTION DENIED: Subscription Inactive or Expired.\n" +
         (message.empty() ? "" : "   " + message + "\n") +
         "\n\xF0\x9F\x91\x89 Please upgrade your subscription plan at: " + kDashboardUrl + "\n";
}

// One answer that every command can use in full: a server list, a
// profile, a login and a tunnel session at once (each command reads only
// its own members).
const std::string kGoodDoc =
    R"({"servers":[{"id":"big-01","country":"Iceland","city":"Reykjavik","flag":"",)"
    R"("host":"big-01.example.test","base_ping_ms":7,"current_load":3}],)"
    R"("user":{"name":"Big","email":"big@example.com","plan":"pro","effective_status":"active",)"
    R"("plan_expires_at":"2030-01-01","remaining_days":5,"max_devices":2,)"
    R"("active_sessions_count":1,"plan_details":{"name":"Pro","speed_mbps":100}},)"
    R"("tokens":{"accessToken":"big-token"},)"
    R"("clientVirtualIp":"10.9.9.9/32","assignedServer":"big.gw.example.test"})";

// kGoodDoc with one more member left open: a text "pad" whose value the
// caller appends, then closes with kPadEnd.
const std::string kPadStart = kGoodDoc.substr(0, kGoodDoc.size() - 1) + R"(,"pad":")";
const std::string kPadEnd = "\"}";

// ---------------------------------------------------------------- running

enum class Command { Servers, Status, Login, Connect };
const Command kAllCommands[] = {Command::Servers, Command::Status, Command::Login,
                                Command::Connect};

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

// The request path each command uses under the API base.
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

// Waits until `pid` has reached connect's wait for a signal: SIGINT is
// blocked, or the process sleeps in rt_sigtimedwait (which lifts the block
// on the signals it waits for while it sleeps). A SIGINT sent then ends the
// wait instead of the process.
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

struct Timed {
  RunResult result;
  // From the start until the process ended or, for connect, until its
  // report stood complete (the wait for Ctrl+C is not the program's delay).
  long elapsedMs = 0;
};

// A command under way.
struct Started {
  Command command;
  std::unique_ptr<Process> process;
  Clock::time_point start;
};

// Starts one command against `api` with HOME at `home`. Status and connect
// find the session file kToken in it unless `writeSession` is false; login
// gets its credentials from flags.
//
// The peak memory that wait4() reports for a child also counts the copy of
// this process that fork() made before the program was executed: it is the
// larger of the program's own peak and this process's size at the fork. So
// free memory is handed back to the system and this process's peak is reset
// before each start, and commands are started before their outputs pile up
// here; what is left makes the figure an upper bound.
Started startCommand(Command c, const std::string& api, const std::string& home,
                     bool writeSession = true) {
  if (writeSession && (c == Command::Status || c == Command::Connect)) {
    writeSessionFile(home, sessionWithToken("\"" + kToken + "\""));
  }
  RunOptions options;
  options.args = {"--api", api};
  switch (c) {
    case Command::Servers:
      options.args.push_back("servers");
      break;
    case Command::Status:
      options.args.push_back("status");
      break;
    case Command::Login:
      options.args.insert(options.args.end(), {"--email", kEmail, "--pass", kPassword, "login"});
      break;
    case Command::Connect:
      options.args.insert(options.args.end(), {"connect", kNode});
      break;
  }
  ::malloc_trim(0);
  // The peak is reset to the present size (5 = the high-water mark only).
  std::ofstream("/proc/self/clear_refs") << "5";
  const auto start = Clock::now();
  return {c, std::make_unique<Process>(options, home), start};
}

// Waits for a started command to end; connect is interrupted once its
// report is out (a denial ends it by itself).
Timed finishCommand(Started& s) {
  Timed timed;
  auto elapsed = [&s] {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.start).count());
  };
  Process& p = *s.process;
  if (s.command == Command::Connect) {
    const bool reported = p.readStdoutUntil(kTunnelActive, kRunLimitMs);
    timed.elapsedMs = elapsed();
    if (reported && waitUntilWaitingForSignal(p.pid(), 5000)) p.signal(SIGINT);
    timed.result = p.wait(5000);
  } else {
    timed.result = p.wait(kRunLimitMs);
    timed.elapsedMs = elapsed();
  }
  return timed;
}

Timed runCommand(Command c, const std::string& api, const std::string& home,
                 bool writeSession = true) {
  Started s = startCommand(c, api, home, writeSession);
  return finishCommand(s);
}

// Finishes every started command at once, on threads of its own; the
// results in the same order.
std::vector<Timed> finishAtOnce(std::vector<Started>& started) {
  std::vector<Timed> runs(started.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < started.size(); ++i) {
    threads.emplace_back([&runs, &started, i] { runs[i] = finishCommand(started[i]); });
  }
  for (std::thread& t : threads) t.join();
  return runs;
}

// One command to run against one API base, in a home of its own.
struct Job {
  Command command;
  std::string api;
  // Fills the fresh home before the start; by default status and connect
  // find the session file with kToken there.
  std::function<void(const std::string& home)> prepare = nullptr;
};

// A finished job (its home is gone once the run is over).
struct CommandRun {
  Command command;
  std::string home;
  Timed timed;
};

// Runs the jobs, `atOnce` of them at the same time (all by default). Jobs
// that keep a processor busy run a few at a time, so that their timings
// measure the program rather than the queue for the processors.
std::vector<CommandRun> runAllAtOnce(const std::vector<Job>& jobs,
                                     std::size_t atOnce = std::size_t(-1)) {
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
      started.push_back(startCommand(jobs[i].command, jobs[i].api, home, !jobs[i].prepare));
    }
    std::vector<Timed> timed = finishAtOnce(started);
    for (std::size_t i = first; i < end; ++i) {
      runs.push_back({jobs[i].command, sandboxes[i - first]->home(), std::move(timed[i - first])});
    }
  }
  return runs;
}

// Runs each of `commands` against `api` at the same time.
std::vector<CommandRun> runEachAtOnce(const std::string& api,
                                      const std::vector<Command>& commands = {
                                          std::begin(kAllCommands), std::end(kAllCommands)}) {
  std::vector<Job> jobs;
  for (const Command c : commands) jobs.push_back({c, api});
  return runAllAtOnce(jobs);
}

// ---------------------------------------------------------------- checks

std::string describe(const std::string& label, Command c, const Timed& timed) {
  return label + " / " + nameOf(c) + ": " + std::to_string(timed.elapsedMs) + " ms, peak RSS " +
         std::to_string(timed.result.maxRssKb) + " KiB";
}

// A normal end within the command's time-out and slack, with bounded
// memory, nothing on standard error and neither the password nor the
// token in the output, whatever the service did. The figures are kept as
// test properties (see --gtest_output=xml).
void expectHealthyEnd(const std::string& label, Command c, const Timed& timed) {
  ::testing::Test::RecordProperty(
      label + "/" + nameOf(c),
      std::to_string(timed.elapsedMs) + " ms, " + std::to_string(timed.result.maxRssKb) + " KiB");
  EXPECT_FALSE(timed.result.timedOut) << describe(label, c, timed);
  EXPECT_EQ(timed.result.termSignal, 0) << describe(label, c, timed);
  EXPECT_EQ(timed.result.exitStatus, 0) << describe(label, c, timed);
  EXPECT_EQ(timed.result.err, "");
  EXPECT_LE(timed.elapsedMs, timeoutOf(c) + kSlackMs) << describe(label, c, timed);
  EXPECT_LT(timed.result.maxRssKb, kRssLimitKb) << describe(label, c, timed);
  EXPECT_EQ(timed.result.out.find(kPassword), std::string::npos);
  EXPECT_EQ(timed.result.out.find(kToken), std::string::npos);
}

// What each command prints when an answer arrived but cannot be used.
// Login shows the body as it was received.
std::string failedAnswer(Command c, const std::string& api, const std::string& loginBody) {
  switch (c) {
    case Command::Servers:
      return kBanner + serversQuery(api) + fallbackTable();
    case Command::Status:
      return kBanner + statusQuery(api) + kExpiredLine;
    case Command::Login:
      return kBanner + authenticating(api) + kAuthFailed + loginBody + "\n";
    case Command::Connect:
      return kBanner + connectReport(kFallbackAddress, kDefaultGateway);
  }
  return "";
}

// What each command prints for kGoodDoc.
std::string goodAnswer(Command c, const std::string& api, const std::string& home) {
  switch (c) {
    case Command::Servers:
      return kBanner + serversQuery(api) +
             serviceTable(
                 {{"big-01", "", "Iceland", "Reykjavik", "big-01.example.test", "7", "3"}});
    case Command::Status: {
      Profile p{"Big",
                "big@example.com",
                "Pro",
                "PRO",
                "\xF0\x9F\x9F\xA2 ACTIVE",
                "2030-01-01",
                "5",
                "2",
                "1",
                "100"};
      p.isActive = true;
      return kBanner + statusQuery(api) + statusReport(p);
    }
    case Command::Login:
      return kBanner + authenticating(api) + loginSuccess("Big", "PRO", home);
    case Command::Connect:
      return kBanner + connectReport("10.9.9.9/32", "big.gw.example.test");
  }
  return "";
}

// The output when no response arrived. Servers and connect print fixed
// text; status and login name the cause in libcurl's words, of which
// `causeStart` must begin the one line.
void expectNoResponse(Command c, const std::string& api, const Timed& timed,
                      const std::string& causeStart) {
  const std::string& out = timed.result.out;
  std::string head;
  switch (c) {
    case Command::Servers:
      EXPECT_EQ(out, kBanner + serversQuery(api) + kOfflineWarning + fallbackTable());
      return;
    case Command::Connect:
      EXPECT_EQ(out, kBanner + connectReport(kFallbackAddress, kDefaultGateway));
      return;
    case Command::Status:
      head = kBanner + statusQuery(api) + kCross + " Failed to reach API: Get \"" + api +
             "/user/profile\": ";
      break;
    case Command::Login:
      head = kBanner + authenticating(api) + kCross + " Connection failure: Post \"" + api +
             "/auth/login\": ";
      break;
  }
  ASSERT_TRUE(out.starts_with(head + causeStart)) << out;
  const std::string cause = out.substr(head.size());
  EXPECT_EQ(cause.find('\n'), cause.size() - 1) << "one line only: " << cause;
}

// ---------------------------------------------------------------- services

// A FakeService answering every command's request under the API base
// path `base` with `reply`. Runs at the same time tell their requests
// apart by giving each its own base.
void routeAll(FakeService& service, const Reply& reply, const std::string& base = "/api") {
  for (const Command c : kAllCommands) service.route(methodOf(c), base + pathOf(c), reply);
}

Reply jsonReply(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Sends a 200 answer with a declared length of `prefix.size() + fillBytes
// + suffix.size()`, generating the fill while sending. Stops when the
// client stops reading.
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

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& ch : out) ch = static_cast<char>(gen() & 0xFF);
  return out;
}

// ---------------------------------------------------------------- bodies

// Bodies that arrive whole but do not decode: every command takes its
// failure path, and nothing in them (depth, size, bytes) upsets the
// reader.
TEST(HostileService, UndecodableBodiesTakeEachCommandsFailurePath) {
  const std::size_t kDeep = 1000000;
  struct Body {
    std::string name;
    std::string bytes;
  };
  const std::vector<Body> bodies = {
      {"64 KiB of random bytes", randomBytes(64 * 1024, 20240601)},
      {"arrays a million deep", std::string(kDeep, '[') + std::string(kDeep, ']')},
      {"objects a million deep",
       [&] {
         std::string s;
         for (std::size_t i = 0; i < kDeep; ++i) s += "{\"user\":";
         return s + "1" + std::string(kDeep, '}');
       }()},
      {"a list a million deep inside a known member",
       R"({"servers":)" + std::string(kDeep, '[') + std::string(kDeep, ']') + "}"},
      {"a valid answer with a NUL byte after it", kGoodDoc + std::string(1, '\0')},
      {"a valid answer cut in the middle", kGoodDoc.substr(0, kGoodDoc.size() / 2)},
  };
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const std::string base = "/body" + std::to_string(i);
    routeAll(service, jsonReply(200, bodies[i].bytes), base);
    for (const Command c : kAllCommands) jobs.push_back({c, service.url(base)});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Body& b = bodies[i / std::size(kAllCommands)];
    const CommandRun& r = runs[i];
    SCOPED_TRACE(b.name + " / " + nameOf(r.command));
    expectHealthyEnd(b.name, r.command, r.timed);
    EXPECT_EQ(r.timed.result.out, failedAnswer(r.command, jobs[i].api, b.bytes));
  }
}

// Nesting up to the reader's limit is fine in a member nobody reads: the
// answer is used.
TEST(HostileService, DeepButAllowedNestingInAnIgnoredMemberIsRead) {
  const std::size_t kDepth = 9000;
  const std::string body = kGoodDoc.substr(0, kGoodDoc.size() - 1) + R"(,"extra":)" +
                           std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  routeAll(service, jsonReply(200, body));
  for (const CommandRun& r : runEachAtOnce(service.baseUrl())) {
    SCOPED_TRACE(nameOf(r.command));
    expectHealthyEnd("nesting 9000 deep", r.command, r.timed);
    EXPECT_EQ(r.timed.result.out, goodAnswer(r.command, service.baseUrl(), r.home));
  }
}

// A body is kept up to 64 MiB: one of exactly that size is used whole;
// past it the read stops, so a document that would be valid at 100 MB (or
// at the cap plus one byte) arrives cut short and does not decode, and
// login shows exactly the part kept. The body is generated while it is
// sent; the program's memory does not grow with it.
TEST(HostileService, BodiesAreCutAtTheCapAndMemoryStaysBounded) {
  struct Case {
    std::string name;
    std::uint64_t totalBytes;
    bool usable;
    std::vector<Command> commands;
  };
  const std::vector<Case> cases = {
      {"exactly 64 MiB", kBodyCap, true, {Command::Servers, Command::Login}},
      {"64 MiB and one byte", kBodyCap + 1, false, {Command::Servers, Command::Login}},
      {"100 MB", 100000000, false, {std::begin(kAllCommands), std::end(kAllCommands)}},
  };
  auto fillOf = [](const Case& k) { return k.totalBytes - kPadStart.size() - kPadEnd.size(); };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  std::vector<const Case*> caseOf;
  for (const Case& k : cases) {
    servers.push_back(std::make_unique<RawServer>([&k, fill = fillOf(k)](RawServer::Connection& c) {
      sendLargeBody(c, kPadStart, 'a', fill, kPadEnd);
    }));
    ASSERT_TRUE(servers.back()->ok());
    for (const Command c : k.commands) {
      jobs.push_back({c, servers.back()->url()});
      caseOf.push_back(&k);
    }
  }
  // Each run keeps a processor busy; the instrumented build is slower still.
  const std::vector<CommandRun> runs = runAllAtOnce(jobs, kSanitized ? 2 : 4);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& k = *caseOf[i];
    const CommandRun& r = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(r.command));
    expectHealthyEnd(k.name, r.command, r.timed);
    // The first kBodyCap bytes of the body.
    const std::size_t filled = std::min<std::uint64_t>(fillOf(k), kBodyCap - kPadStart.size());
    const std::string kept = kPadStart + std::string(filled, 'a') +
                             kPadEnd.substr(0, kBodyCap - kPadStart.size() - filled);
    const std::string expected = k.usable ? goodAnswer(r.command, jobs[i].api, r.home)
                                          : failedAnswer(r.command, jobs[i].api, kept);
    EXPECT_TRUE(r.timed.result.out == expected)
        << "output of " << r.timed.result.out.size() << " bytes differs from the expected "
        << expected.size() << "; it begins: " << r.timed.result.out.substr(0, 400);
  }
}

// A gzip stream that would inflate to 8 GiB, a few megabytes on the wire
// and compressed while it is sent: the program inflates up to the cap and
// stops. Zeros make an undecodable body (a NUL byte); a valid answer
// followed by white space is still valid where it is cut, so the commands
// use it.
TEST(HostileService, CompressionBombsStopAtTheCap) {
  const std::uint64_t kMiBs = 8192;  // 8 GiB inflated
  struct Case {
    std::string name;
    std::string prefix;
    char fill;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"gzip of 8 GiB of zeros", "", '\0', false},
      {"gzip of an answer and 8 GiB of spaces", kGoodDoc, ' ', true},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  for (const Case& k : cases) {
    servers.push_back(std::make_unique<RawServer>(
        [&k](RawServer::Connection& c) { sendGzipStream(c, k.prefix, k.fill, kMiBs); }));
    ASSERT_TRUE(servers.back()->ok());
    for (const Command c : kAllCommands) jobs.push_back({c, servers.back()->url()});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& k = cases[i / std::size(kAllCommands)];
    const CommandRun& r = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(r.command));
    expectHealthyEnd(k.name, r.command, r.timed);
    const std::string expected =
        k.usable ? goodAnswer(r.command, jobs[i].api, r.home)
                 : failedAnswer(r.command, jobs[i].api, std::string(kBodyCap, '\0'));
    EXPECT_TRUE(r.timed.result.out == expected)
        << "output of " << r.timed.result.out.size() << " bytes differs from the expected "
        << expected.size() << "; it begins: " << r.timed.result.out.substr(0, 400);
  }
}

// Integer members take whole numbers within the signed 64-bit range and
// nothing else; one that does not fit makes the answer undecodable (for
// connect only that member is lost).
TEST(HostileService, IntegersAtAndPastTheSixtyFourBitLimits) {
  const std::string kMax = "9223372036854775807";
  const std::string kMin = "-9223372036854775808";
  const std::string kTooBig = "9223372036854775808";
  const std::string kTooSmall = "-9223372036854775809";
  const std::string kHuge = std::string(400, '9');

  auto servers = [](const std::string& ping, const std::string& load,
                    const std::string& count = "1") {
    return R"({"count":)" + count + R"(,"servers":[{"id":"n-1","host":"h","base_ping_ms":)" + ping +
           R"(,"current_load":)" + load + "}]}";
  };
  auto profile = [](const std::string& maxDevices, const std::string& remaining,
                    const std::string& active, const std::string& speed,
                    const std::string& price = "9.5") {
    return R"({"user":{"name":"N","email":"n@example.com","plan":"pro","effective_status":"active",)"
           R"("plan_expires_at":"x","max_devices":)" +
           maxDevices + R"(,"remaining_days":)" + remaining + R"(,"active_sessions_count":)" +
           active + R"(,"plan_details":{"name":"P","price":)" + price + R"(,"speed_mbps":)" +
           speed + "}}}";
  };
  auto session = [](const std::string& port) {
    return R"({"clientVirtualIp":"10.1.2.3/32","assignedServer":"gw.example.test","assignedPort":)" +
           port + "}";
  };

  struct Case {
    std::string name;
    Command command;
    std::string body;
    // Empty: the command's failure path.
    std::function<std::string(const std::string& api)> usable;
  };
  auto table = [](std::string ping, std::string load) {
    return [ping, load](const std::string& api) {
      return kBanner + serversQuery(api) + serviceTable({{"n-1", "", "", "", "h", ping, load}});
    };
  };
  auto report = [](std::string maxDevices, std::string remaining, std::string active,
                   std::string speed) {
    return [=](const std::string& api) {
      Profile p{"N", "n@example.com", "P",        "PRO",  "\xF0\x9F\x9F\xA2 ACTIVE",
                "x", remaining,       maxDevices, active, speed};
      p.isActive = true;
      return kBanner + statusQuery(api) + statusReport(p);
    };
  };
  auto connectShows = [](const std::string&) {
    return kBanner + connectReport("10.1.2.3/32", "gw.example.test");
  };

  const std::vector<Case> cases = {
      {"largest and smallest", Command::Servers, servers(kMax, kMin), table(kMax, kMin)},
      {"latency one past the largest", Command::Servers, servers(kTooBig, "1"), nullptr},
      {"load one below the smallest", Command::Servers, servers("1", kTooSmall), nullptr},
      {"unshown count one past the largest", Command::Servers, servers("1", "1", kTooBig), nullptr},
      {"400 digits", Command::Servers, servers(kHuge, "1"), nullptr},
      {"an exponent", Command::Servers, servers("1e3", "1"), nullptr},
      {"a fraction", Command::Servers, servers("12.0", "1"), nullptr},
      {"minus zero", Command::Servers, servers("-0", "1"), table("0", "1")},
      {"largest and smallest", Command::Status, profile(kMax, kMin, kMax, kMin),
       report(kMax, kMin, kMax, kMin)},
      {"days one past the largest", Command::Status, profile("1", kTooBig, "1", "1"), nullptr},
      {"speed one below the smallest", Command::Status, profile("1", "1", "1", kTooSmall), nullptr},
      {"devices with 400 digits", Command::Status, profile(kHuge, "1", "1", "1"), nullptr},
      {"a price past the largest double", Command::Status, profile("1", "1", "1", "1", "1e400"),
       nullptr},
      {"a price of 300 digits", Command::Status, profile("1", "1", "1", "1", std::string(300, '9')),
       report("1", "1", "1", "1")},
      {"port one past the largest", Command::Connect, session(kTooBig), connectShows},
      {"port one below the smallest", Command::Connect, session(kTooSmall), connectShows},
      {"port the largest", Command::Connect, session(kMax), connectShows},
      {"a number too big where a text belongs", Command::Login,
       R"({"tokens":{"accessToken":)" + kTooBig + "}}", nullptr},
  };
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string base = "/case" + std::to_string(i);
    service.route(methodOf(cases[i].command), base + pathOf(cases[i].command),
                  jsonReply(200, cases[i].body));
    jobs.push_back({cases[i].command, service.url(base)});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    const CommandRun& r = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(k.command));
    expectHealthyEnd(k.name, k.command, r.timed);
    EXPECT_EQ(r.timed.result.out,
              k.usable ? k.usable(jobs[i].api) : failedAnswer(k.command, jobs[i].api, k.body));
  }
}

// Bytes that are not UTF-8 in any text member, and unpaired surrogate
// escapes, reach the terminal as U+FFFD, one for each bad byte: never as
// the raw bytes.
TEST(HostileService, InvalidUtf8InTextMembersIsShownAsReplacementCharacters) {
  const std::string R = kReplacement;
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  const std::string api = service.baseUrl();

  struct Case {
    std::string name;
    Command command;
    int status;
    std::string body;
    std::function<std::string(const std::string& home)> expected;
  };
  const std::vector<Case> cases = {
      {"server list", Command::Servers, 200,
       "{\"servers\":[{\"id\":\"n\xff"
       "1\",\"country\":\"C\xc3(\",\"city\":\"\xe2\x82\","
       "\"flag\":\"\xf0\x9f\",\"host\":\"h\xc0\xafst\",\"endpoint\":\"\xed\xa0\x80\","
       "\"status\":\"\xfe\",\"base_ping_ms\":1,\"current_load\":2},"
       "{\"id\":\"\\ud800x\",\"country\":\"\\udc00\",\"city\":\"ok\\ud83d\\ude00\",\"host\":\"h2\"}"
       "]}",
       [&](const std::string&) {
         return kBanner + serversQuery(api) +
                serviceTable(
                    {{"n" + R + "1", R + R, "C" + R + "(", R + R, "h" + R + R + "st", "1", "2"},
                     {R + "x", "", R, "ok\xF0\x9F\x98\x80", "h2", "0", "0"}});
       }},
      {"profile", Command::Status, 200,
       "{\"user\":{\"name\":\"A\xff\",\"email\":\"e\xfe@x\",\"plan\":\"p\xc3\","
       "\"plan_expires_at\":\"2030\xe2\x82\",\"effective_status\":\"act\xffive\","
       "\"role\":\"\xff\",\"plan_status\":\"\xff\",\"id\":\"\xff\","
       "\"plan_details\":{\"name\":\"P\xed\xa0\x80\",\"speed_mbps\":1}}}",
       [&](const std::string&) {
         Profile p{"A" + R,
                   "e" + R + "@x",
                   "P" + R + R + R,
                   "P" + R,
                   "\xF0\x9F\x94\xB4 ACT" + R + "IVE",
                   "2030" + R + R,
                   "0",
                   "0",
                   "0",
                   "1"};
         return kBanner + statusQuery(api) + statusReport(p);
       }},
      {"login answer", Command::Login, 200,
       "{\"user\":{\"name\":\"N\xffme\",\"plan\":\"p\xfero\",\"id\":\"\xff\",\"role\":\"\xff\"},"
       "\"tokens\":{\"accessToken\":\"t\xff\"}}",
       [&](const std::string& home) {
         return kBanner + authenticating(api) + loginSuccess("N" + R + "me", "P" + R + "RO", home);
       }},
      {"login refusal", Command::Login, 401, "{\"error\":\"no\xff\\ud800\"}",
       [&](const std::string&) {
         return kBanner + authenticating(api) + kAuthFailed + "no" + R + R + "\n";
       }},
      {"tunnel session", Command::Connect, 200,
       "{\"clientVirtualIp\":\"10.\xff.0.1\",\"assignedServer\":\"gw\xc0\","
       "\"sessionId\":\"\xff\",\"status\":\"\xff\",\"message\":\"\xff\"}",
       [&](const std::string&) { return kBanner + connectReport("10." + R + ".0.1", "gw" + R); }},
      {"refusal message", Command::Connect, 403, "{\"message\":\"m\xffsg\\udfff\"}",
       [&](const std::string&) {
         return kBanner + announcement(kNode, "WIREGUARD") + denial("m" + R + "sg" + R);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    service.route(methodOf(k.command), "/api" + pathOf(k.command), jsonReply(k.status, k.body));
    Sandbox sandbox;
    const Timed timed = runCommand(k.command, api, sandbox.home());
    expectHealthyEnd(k.name, k.command, timed);
    EXPECT_EQ(timed.result.out, k.expected(sandbox.home()));
    if (k.command == Command::Login && k.status == 200) {
      // The token is kept with its replacement character, as UTF-8.
      std::ifstream in(sessionPath(sandbox.home()), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find("\"accessToken\": \"t" + R + "\""), std::string::npos)
          << text.str();
    }
  }
}

// ---------------------------------------------------------------- time-outs

// Services that hold the connection: after the headers, in the middle of a
// body, dripping a byte at a time, dripping header lines forever, or
// accepting and never answering. The time-out covers the whole call, so
// each command ends when it runs out (and not before), with what arrived
// by then: a complete document stays usable, anything less is a failed
// or a missing answer. All cases run at once, so the test takes one
// time-out, not eight.
TEST(HostileService, StallingAndSilentServicesAreCutOffByTheTotalTimeOut) {
  FakeService stallMidBody, stallAfterHeaders;
  SilentServer silent;
  ASSERT_TRUE(stallMidBody.ok() && stallAfterHeaders.ok() && silent.ok());
  Reply midBody = jsonReply(200, kGoodDoc + "        ");
  midBody.cutAfterBytes = kGoodDoc.size();
  midBody.stallAfterHeaders = true;
  stallMidBody.route("GET", "/api/servers", midBody);
  Reply headersOnly = jsonReply(200, "");
  headersOnly.stallAfterHeaders = true;
  stallAfterHeaders.route("POST", "/api/auth/login", headersOnly);

  // One byte of a valid answer every 100 ms: the connection is never idle.
  RawServer dripBody([](RawServer::Connection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(kGoodDoc.size()) + "\r\n\r\n")) {
      return;
    }
    for (const char ch : kGoodDoc) {
      if (!c.pause(100) || !c.send(std::string(1, ch))) return;
    }
    c.stall();
  });
  // A header block that never ends, one line every 100 ms.
  RawServer dripHeaders([](RawServer::Connection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\n")) return;
    while (c.pause(100) && c.send("X-Drip: 1\r\n")) {
    }
  });
  ASSERT_TRUE(dripBody.ok() && dripHeaders.ok());

  struct Case {
    std::string name;
    Command command;
    std::string api;
    // The expected output (for a response) or, when `noResponse`, the
    // start of the cause.
    bool noResponse;
    std::function<std::string(const std::string& home)> expected;
  };
  const std::vector<Case> cases = {
      {"stall after a whole answer", Command::Servers, stallMidBody.baseUrl(), false,
       [&](const std::string& home) {
         return goodAnswer(Command::Servers, stallMidBody.baseUrl(), home);
       }},
      {"a byte every 100 ms", Command::Status, dripBody.url(), false,
       [&](const std::string&) { return failedAnswer(Command::Status, dripBody.url(), ""); }},
      {"stall after the headers", Command::Login, stallAfterHeaders.baseUrl(), false,
       [&](const std::string&) {
         return failedAnswer(Command::Login, stallAfterHeaders.baseUrl(), "");
       }},
      {"a header line every 100 ms", Command::Connect, dripHeaders.url(), true, nullptr},
      {"silent", Command::Servers, silent.url(), true, nullptr},
      {"silent", Command::Status, silent.url(), true, nullptr},
      {"silent", Command::Login, silent.url(), true, nullptr},
      {"silent", Command::Connect, silent.url(), true, nullptr},
  };
  std::vector<std::unique_ptr<Sandbox>> sandboxes;
  std::vector<Started> started;
  for (const Case& k : cases) {
    sandboxes.push_back(std::make_unique<Sandbox>());
    started.push_back(startCommand(k.command, k.api, sandboxes.back()->home()));
  }
  const std::vector<Timed> runs = finishAtOnce(started);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    const Timed& timed = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(k.command));
    expectHealthyEnd(k.name, k.command, timed);
    // The full time-out passes before the command gives up.
    EXPECT_GE(timed.elapsedMs, timeoutOf(k.command)) << describe(k.name, k.command, timed);
    if (k.noResponse) {
      expectNoResponse(k.command, k.api, timed, "Operation timed out after ");
    } else {
      EXPECT_EQ(timed.result.out, k.expected(sandboxes[i]->home()));
    }
  }
}

// Answers that are not HTTP, or whose header block is too large, are
// transport failures: nothing of them is shown or decoded.
TEST(HostileService, AnswersThatAreNotHttpAreTransportFailures) {
  struct Case {
    std::string name;
    RawServer::Respond respond;
    std::string causeStart;
  };
  const std::vector<Case> cases = {
      {"random bytes instead of HTTP",
       [](RawServer::Connection& c) { c.send(randomBytes(4096, 7)); }, "Received HTTP/0.9"},
      {"a 1 MiB header line",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') +
                "\r\nContent-Length: 2\r\n\r\n{}");
       },
       ""},
      {"header lines without end",
       [](RawServer::Connection& c) {
         if (!c.send("HTTP/1.1 200 OK\r\n")) return;
         while (c.send("X-More: " + std::string(1000, 'b') + "\r\n")) {
         }
       },
       "Too large response headers"},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<Job> jobs;
  for (const Case& k : cases) {
    servers.push_back(std::make_unique<RawServer>(k.respond));
    ASSERT_TRUE(servers.back()->ok());
    for (const Command c : kAllCommands) jobs.push_back({c, servers.back()->url()});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& k = cases[i / std::size(kAllCommands)];
    const CommandRun& r = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(r.command));
    expectHealthyEnd(k.name, r.command, r.timed);
    expectNoResponse(r.command, jobs[i].api, r.timed, k.causeStart);
  }
}

// ---------------------------------------------------------------- redirects

// A redirect loop ends after ten redirects as a failed call.
TEST(HostileService, RedirectLoopIsAFailedCall) {
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  for (const Command c : kAllCommands) {
    Reply loop;
    loop.redirectTo = service.url("/api" + pathOf(c));
    // A 302 turns a POST into a GET: both go round.
    service.route("GET", "/api" + pathOf(c), loop);
    service.route("POST", "/api" + pathOf(c), loop);
  }
  for (const CommandRun& r : runEachAtOnce(service.baseUrl())) {
    SCOPED_TRACE(nameOf(r.command));
    expectHealthyEnd("redirect loop", r.command, r.timed);
    expectNoResponse(r.command, service.baseUrl(), r.timed, "Maximum (10) redirects followed");
    // The first request and ten redirects followed.
    const std::string path = "/api" + pathOf(r.command);
    EXPECT_EQ(service.requestsTo("GET", path).size() + service.requestsTo("POST", path).size(),
              11u);
  }
}

// Only http and https are followed: a redirect to a file:// URL reads no
// file, and the call fails. The file holds an answer every command would
// use, so reading it would show.
TEST(HostileService, RedirectToAFileUrlReadsNothing) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.file("answer.json");
  std::ofstream(file, std::ios::binary) << kGoodDoc;
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  std::vector<Job> jobs;
  for (const int status : {302, 307}) {
    Reply toFile;
    toFile.status = status;
    toFile.redirectTo = "file://" + file;
    const std::string base = "/s" + std::to_string(status);
    routeAll(service, toFile, base);
    for (const Command c : kAllCommands) jobs.push_back({c, service.url(base)});
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const CommandRun& r = runs[i];
    SCOPED_TRACE(jobs[i].api + " / " + nameOf(r.command));
    expectHealthyEnd("redirect to file", r.command, r.timed);
    expectNoResponse(r.command, jobs[i].api, r.timed, "");
    EXPECT_EQ(r.timed.result.out.find("big"), std::string::npos);
  }
}

// The token goes with a redirect on the same origin only: a tunnel request
// sent on with 307 to another port keeps its method and body but loses
// "Authorization". (The profile request's redirects are covered in
// account_service_test.cpp.)
TEST(HostileService, AuthorizationStaysWithTheOriginAcrossRedirects) {
  const std::string kBody = R"({"protocol":"wireguard","serverId":"de-fra-01"})";
  for (const bool sameOrigin : {true, false}) {
    SCOPED_TRACE(sameOrigin ? "same origin" : "another port");
    FakeService first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    FakeService& target = sameOrigin ? first : second;
    Reply moved;
    moved.status = 307;  // keeps the POST and its body
    moved.redirectTo = target.url("/moved/vpn/session");
    first.route("POST", "/api/vpn/session", moved);
    target.route("POST", "/moved/vpn/session", jsonReply(200, kGoodDoc));

    Sandbox sandbox;
    const Timed timed = runCommand(Command::Connect, first.baseUrl(), sandbox.home());
    expectHealthyEnd("redirect", Command::Connect, timed);
    EXPECT_EQ(timed.result.out, goodAnswer(Command::Connect, first.baseUrl(), sandbox.home()));

    const auto asked = first.requestsTo("POST", "/api/vpn/session");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer " + kToken);
    const auto followed = target.requestsTo("POST", "/moved/vpn/session");
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].body, kBody);
    if (sameOrigin) {
      EXPECT_EQ(followed[0].header("Authorization"), "Bearer " + kToken);
    } else {
      EXPECT_EQ(followed[0].header("Authorization"), std::nullopt);
    }
  }
}

// ---------------------------------------------------------------- session file

// A session file that is a directory, an over-large file or a malformed
// one is no session: status shows the sign-in guidance, connect goes
// without "Authorization" (login over a directory is covered in
// session_file_test.cpp). A real
// session file is a few hundred bytes: reading a huge one must not make
// the program's memory grow with it.
TEST(HostileSessionFile, UnusableSessionFilesAreNoSession) {
  // Far below the 100 MB file, far above the program's own needs.
  constexpr long kSmallRssLimitKb = kSanitized ? 192L * 1024 : 64L * 1024;
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> make;
    long rssLimitKb = kRssLimitKb;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const std::string& path) { fs::create_directories(path); }},
      {"100 MB that never closes its string",
       [](const std::string& path) {
         std::ofstream out(path, std::ios::binary);
         out << R"({"accessToken":"tok","pad":")";
         const std::string chunk(1 << 20, 'a');
         for (int i = 0; i < 95; ++i) out << chunk;
       },
       kSmallRssLimitKb},
      {"a raw line break inside the token",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "{\"accessToken\":\"abc\r\nX-Evil: 1\"}";
       }},
  };
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  service.route("POST", "/api/vpn/session", jsonReply(403, R"({"message":"no"})"));
  for (const Case& k : cases) {
    for (const Command c : {Command::Status, Command::Connect}) {
      SCOPED_TRACE(k.name + " / " + nameOf(c));
      service.clearRequests();
      Sandbox sandbox;
      fs::create_directories(sandbox.home() + "/.tovrane");
      k.make(sessionPath(sandbox.home()));
      const Timed timed = runCommand(c, service.baseUrl(), sandbox.home(), false);
      expectHealthyEnd(k.name, c, timed);
      EXPECT_LT(timed.result.maxRssKb, k.rssLimitKb) << describe(k.name, c, timed);
      if (c == Command::Status) {
        EXPECT_EQ(timed.result.out, kBanner + kNoSession);
        EXPECT_TRUE(service.requests().empty());
      } else {
        EXPECT_EQ(timed.result.out, kBanner + announcement(kNode, "WIREGUARD") + denial("no"));
        const auto asked = service.requestsTo("POST", "/api/vpn/session");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].header("Authorization"), std::nullopt);
      }
    }
  }
}

// A FIFO in place of the session file must not block any command: nobody
// writes to it (or reads from it), and the program has to go on without a
// session (or report that it could not save one).
TEST(HostileSessionFile, FifoInPlaceOfTheSessionFileDoesNotBlock) {
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  service.route("POST", "/api/vpn/session", jsonReply(403, R"({"message":"no"})"));
  service.route("POST", "/api/auth/login", jsonReply(200, kGoodDoc));
  const std::vector<Command> commands = {Command::Status, Command::Connect, Command::Login};
  std::vector<std::unique_ptr<Sandbox>> sandboxes;
  std::vector<Process> processes;
  const auto start = Clock::now();
  for (const Command c : commands) {
    sandboxes.push_back(std::make_unique<Sandbox>());
    const std::string home = sandboxes.back()->home();
    fs::create_directories(home + "/.tovrane");
    ASSERT_EQ(::mkfifo(sessionPath(home).c_str(), 0600), 0);
    RunOptions options;
    options.args = {"--api", service.baseUrl()};
    if (c == Command::Login) {
      options.args.insert(options.args.end(), {"--email", kEmail, "--pass", kPassword, "login"});
    } else if (c == Command::Connect) {
      options.args.insert(options.args.end(), {"connect", kNode});
    } else {
      options.args.push_back("status");
    }
    processes.emplace_back(options, home);
  }
  // None of these paths waits for anything but a quick local service.
  const int kLimitMs = 5000;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command c = commands[i];
    const std::string home = sandboxes[i]->home();
    SCOPED_TRACE(nameOf(c));
    const int left =
        kLimitMs -
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    const RunResult r = processes[i].wait(std::max(left, 0));
    EXPECT_FALSE(r.timedOut) << "blocked on the FIFO; printed so far:\n" << r.out;
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    switch (c) {
      case Command::Status:
        EXPECT_EQ(r.out, kBanner + kNoSession);
        break;
      case Command::Connect:
        EXPECT_EQ(r.out, kBanner + announcement(kNode, "WIREGUARD") + denial("no"));
        break;
      default: {
        const std::string head = kBanner + authenticating(service.baseUrl()) + kWarningSign +
                                 " Warning: could not write local session file: ";
        EXPECT_TRUE(r.out.starts_with(head)) << r.out;
        EXPECT_TRUE(r.out.ends_with(loginSuccess("Big", "PRO", home))) << r.out;
      }
    }
  }
  const auto asked = service.requestsTo("POST", "/api/vpn/session");
  for (const RecordedRequest& r : asked) EXPECT_EQ(r.header("Authorization"), std::nullopt);
}

// A session file that never ends (a character device that reads zeros
// forever) is no session either: the read gives up instead of growing
// without end. The run gets an address-space limit of 1 GiB, so a read
// without bound fails inside the program rather than on the machine.
TEST(HostileSessionFile, EndlessSessionFileIsNoSession) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not leave room for the sanitizers";
  Sandbox sandbox;
  fs::create_directories(sandbox.home() + "/.tovrane");
  fs::create_symlink("/dev/zero", sessionPath(sandbox.home()));
  const ClosedPort closed;
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c",         "ulimit -v 1048576 && exec \"$0\" \"$@\"",
                  binaryPath(), "--api",
                  closed.url(), "status"};
  options.timeoutMs = 10000;
  const RunResult r = sandbox.run(options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0) << "ended by signal " << r.termSignal;
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, kBanner + kNoSession);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.maxRssKb, kRssLimitKb);
}

// A token that would break the request's header (a line break, NUL, DEL
// or another control character, as JSON escapes in the file) is refused
// before anything is sent: status reports the failed call, connect goes on
// like an unreachable service. Bytes that are not UTF-8 arrive as U+FFFD;
// a tab is a legal header character and is sent.
TEST(HostileSessionFile, TokensThatWouldBreakTheHeaderAreRefused) {
  struct Case {
    std::string tokenJson;
    // The header the service receives; nullopt: nothing is sent.
    std::optional<std::string> sent;
  };
  const std::vector<Case> cases = {
      {R"("abc\r\nX-Injected: 1")", std::nullopt},
      {R"("abc\nX-Injected: 1")", std::nullopt},
      {R"("abc\rdef")", std::nullopt},
      {R"("abc\u0000def")", std::nullopt},
      {R"("abc\u007fdef")", std::nullopt},
      {R"("\u001b[31mred")", std::nullopt},
      {"\"ab\xff\xfe"
       "cd\"",
       "Bearer ab" + kReplacement + kReplacement + "cd"},
      {R"("a\tb")", "Bearer a\tb"},
  };
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string base = "/case" + std::to_string(i);
    routeAll(service, jsonReply(200, kGoodDoc), base);
    for (const Command c : {Command::Status, Command::Connect}) {
      jobs.push_back({c, service.url(base), [&k = cases[i]](const std::string& home) {
                        writeSessionFile(home, sessionWithToken(k.tokenJson));
                      }});
    }
  }
  const std::vector<CommandRun> runs = runAllAtOnce(jobs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& k = cases[i / 2];
    const CommandRun& r = runs[i];
    const std::string& api = jobs[i].api;
    SCOPED_TRACE(k.tokenJson + " / " + nameOf(r.command));
    expectHealthyEnd("token", r.command, r.timed);
    const auto asked = service.requestsTo(methodOf(r.command),
                                          "/case" + std::to_string(i / 2) + pathOf(r.command));
    if (k.sent) {
      EXPECT_EQ(r.timed.result.out, goodAnswer(r.command, api, r.home));
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].header("Authorization"), *k.sent);
    } else {
      EXPECT_TRUE(asked.empty());
      if (r.command == Command::Status) {
        EXPECT_EQ(r.timed.result.out, kBanner + statusQuery(api) + kCross +
                                          " Failed to reach API: Get \"" + api +
                                          "/user/profile\": invalid header field value for "
                                          "\"Authorization\"\n");
      } else {
        EXPECT_EQ(r.timed.result.out, kBanner + connectReport(kFallbackAddress, kDefaultGateway));
      }
    }
  }
}

// ---------------------------------------------------------------- command line

// Long arguments and bytes that are not UTF-8 on the command line: the
// request body stays valid JSON (each bad byte as \ufffd), an API base
// with a line break in it is refused before anything is sent, and nothing
// crashes.
TEST(HostileCommandLine, LongAndMalformedArgumentsAreSentSafely) {
  FakeService service;
  ASSERT_TRUE(service.ok()) << service.error();
  service.route("POST", "/api/vpn/session", jsonReply(403, R"({"message":"no"})"));
  service.route("POST", "/api/auth/login", jsonReply(401, R"({"error":"denied"})"));
  const std::string api = service.baseUrl();
  const std::string longText(100000, 'n');

  struct NodeCase {
    std::string name;
    std::vector<std::string> args;
    std::string announced;
    std::string body;
  };
  const std::vector<NodeCase> nodeCases = {
      {"a 100000-byte node ID",
       {"connect", longText},
       announcement(longText, "WIREGUARD"),
       R"({"protocol":"wireguard","serverId":")" + longText + "\"}"},
      {"a node ID that is not UTF-8",
       {"connect", "in-\xff\xfe"},
       announcement("in-\xff\xfe", "WIREGUARD"),
       R"({"protocol":"wireguard","serverId":"in-\ufffd\ufffd"})"},
      {"a protocol that is not UTF-8",
       {"--proto", "wire\xffguard", "connect", "in-mum-01"},
       announcement("in-mum-01", "WIRE" + kReplacement + "GUARD"),
       R"({"protocol":"wire\ufffdguard","serverId":"in-mum-01"})"},
      {"a node ID with a line break and quotes",
       {"connect", "in-\r\n\"x\"<y>"},
       announcement("in-\r\n\"x\"<y>", "WIREGUARD"),
       R"({"protocol":"wireguard","serverId":"in-\r\n\"x\"\u003cy\u003e"})"},
  };
  for (const NodeCase& k : nodeCases) {
    SCOPED_TRACE(k.name);
    service.clearRequests();
    Sandbox sandbox;
    RunOptions options;
    options.args = {"--api", api};
    options.args.insert(options.args.end(), k.args.begin(), k.args.end());
    const RunResult r = sandbox.run(options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == kBanner + k.announced + denial("no")) << r.out.substr(0, 600);
    const auto asked = service.requestsTo("POST", "/api/vpn/session");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].body == k.body) << asked[0].body.substr(0, 600);
  }

  struct LoginCase {
    std::string name;
    std::string email, password;
    std::string body;
  };
  const std::vector<LoginCase> loginCases = {
      {"100000-byte credentials", longText, longText,
       R"({"email":")" + longText + R"(","password":")" + longText + "\"}"},
      {"credentials that are not UTF-8 and hold line breaks", "e\xff@x\r\nX-Evil: 1",
       "p\xc0\n\"w\"", R"({"email":"e\ufffd@x\r\nX-Evil: 1","password":"p\ufffd\n\"w\""})"},
  };
  for (const LoginCase& k : loginCases) {
    SCOPED_TRACE(k.name);
    service.clearRequests();
    Sandbox sandbox;
    RunOptions options;
    options.args = {"--api", api, "--email", k.email, "--pass", k.password, "login"};
    const RunResult r = sandbox.run(options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == kBanner + authenticating(api) + kAuthFailed + "denied\n")
        << r.out.substr(0, 600);
    const auto asked = service.requestsTo("POST", "/api/auth/login");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].body == k.body) << asked[0].body.substr(0, 600);
  }

  {
    SCOPED_TRACE("an API base with a line break");
    service.clearRequests();
    const std::string badApi = api + "\r\nX-Evil: 1";
    Sandbox sandbox;
    writeSessionFile(sandbox.home(), sessionWithToken("\"" + kToken + "\""));
    RunOptions options;
    options.args = {"--api", badApi, "status"};
    const RunResult r = sandbox.run(options);
    EXPECT_EQ(r.exitStatus, 0);
    // The URL is quoted with its control characters escaped; the cause is
    // libcurl's.
    const std::string head = kBanner + statusQuery(badApi) + kCross +
                             " Failed to reach API: parse \"" + api +
                             "\\r\\nX-Evil: 1/user/profile\": ";
    EXPECT_TRUE(r.out.starts_with(head)) << r.out;
    EXPECT_EQ(r.out.find('\n', head.size()), r.out.size() - 1) << r.out;
    EXPECT_TRUE(service.requests().empty());
  }
}

}  // namespace
}  // namespace tovran::e2e
