// Running the four commands that call the account service (servers,
// status, login, connect) against one API base each, many at a time, and
// the checks that every such run has to pass whatever the service did.
// Used by the tests of hostile services, files and command lines and by the
// redirect table.
//
// Limits. A run ends by itself within twice the command's own time-out
// (8 s for servers and status, 10 s for login and connect): the harness
// kills it past that, and the check fails. The instrumented build
// (AddressSanitizer and UBSan) runs several times slower, and CPU-heavy
// cases (bodies of 64 MiB) feel it most, so there the limit is four times
// the time-out. Both hold with a wide margin on a loaded two-core machine.
// Peak memory is checked in the build without sanitizers only: the
// instrumented build keeps freed memory in quarantine and shadow memory
// besides. The figures themselves belong to bench/.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"
#include "run_conditions.hpp"

namespace tovran::e2e {

// The program reads at most this much of a body; a longer one fails the
// call with kCapCause.
inline constexpr std::size_t kBodyCap = std::size_t{64} << 20;
inline const std::string kCapCause = "answer body larger than the limit of 64 MiB (67108864 bytes)";
// Peak resident memory allowed to one run of the build without sanitizers:
// a few copies of one capped body (the body, the parser's copy of a long
// string, a message built from the body) and the program itself. The
// program peaks at about twice the capped body (139 MiB, see
// hostile_sizes_test.cpp). The figure is the program's own, whatever the
// test holds (see RunResult::maxRssKb).
inline constexpr long kRssLimitKb = 288L * 1024;

// What the runs send and keep.
inline const std::string kToken = "hostile-test-token";
inline const std::string kEmail = "eve@example.com";
inline const std::string kPassword = "Pw-hostile-7781";
inline const std::string kNode = "de-fra-01";

enum class Command { Servers, Status, Login, Connect };
inline constexpr Command kAllCommands[] = {Command::Servers, Command::Status, Command::Login,
                                           Command::Connect};

std::string nameOf(Command c);

// The arguments of a run of `c` against `api`: login with `email` and
// `password`, connect to kNode.
std::vector<std::string> argumentsOf(Command c, const std::string& api, const std::string& email,
                                     const std::string& password);
// The command's own total time-out for its call.
int timeoutOf(Command c);
// How long a run may take before the harness kills it (see the top).
int runLimitOf(Command c);
// The request path each command uses under the API base, and its method.
std::string pathOf(Command c);
std::string methodOf(Command c);

// One answer that every command can use in full: a server list, a profile,
// a login and a tunnel session at once (each command reads only its own
// members).
inline const std::string kGoodDoc =
    R"({"servers":[{"id":"big-01","country":"Iceland","city":"Reykjavik","flag":"",)"
    R"("host":"big-01.example.test","base_ping_ms":7,"current_load":3}],)"
    R"("user":{"name":"Big","email":"big@example.com","plan":"pro","effective_status":"active",)"
    R"("plan_expires_at":"2030-01-01","remaining_days":5,"max_devices":2,)"
    R"("active_sessions_count":1,"plan_details":{"name":"Pro","speed_mbps":100}},)"
    R"("tokens":{"accessToken":"big-token"},)"
    R"("clientVirtualIp":"10.9.9.9/32","assignedServer":"big.gw.example.test"})";

// kGoodDoc with one more member left open: a text "pad" whose value the
// caller appends, then closes with kPadEnd.
inline const std::string kPadStart = kGoodDoc.substr(0, kGoodDoc.size() - 1) + R"(,"pad":")";
inline const std::string kPadEnd = "\"}";

std::string sessionPath(const std::string& home);
void writeSessionFile(const std::string& home, const std::string& text);
// A session file as login writes it, with this token (JSON text).
std::string sessionWithToken(const std::string& tokenJson);

// Waits until `pid` has reached connect's wait for a signal, so that a
// SIGINT sent then ends the wait instead of the process.
bool waitUntilWaitingForSignal(pid_t pid, int timeoutMs);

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
  std::chrono::steady_clock::time_point start;
};

// Starts one command against `api` with HOME at `home`. Status and connect
// find the session file with kToken in it unless `writeSession` is false;
// login gets kEmail and kPassword from flags; connect asks for kNode.
// `env` changes the child's environment as RunOptions::env does.
Started startCommand(Command c, const std::string& api, const std::string& home,
                     bool writeSession = true,
                     const std::map<std::string, std::optional<std::string>>& env = {});
// Waits for a started command to end; connect is interrupted once its
// report is out (its other paths end by themselves).
Timed finishCommand(Started& s);
Timed runCommand(Command c, const std::string& api, const std::string& home,
                 bool writeSession = true);
// Finishes every started command at once; the results in the same order.
std::vector<Timed> finishAtOnce(std::vector<Started>& started);

// One command to run against one API base, in a home of its own.
struct Job {
  Command command;
  std::string api;
  // Fills the fresh home before the start; without it status and connect
  // find the session file with kToken there.
  std::function<void(const std::string& home)> prepare = nullptr;
  // Changes to the child's environment (see RunOptions::env).
  std::map<std::string, std::optional<std::string>> env = {};
};

// A finished job (its home is gone once the run is over).
struct CommandRun {
  Command command;
  std::string home;
  Timed timed;
};

// Runs the jobs, `atOnce` of them at the same time (all by default).
std::vector<CommandRun> runAllAtOnce(const std::vector<Job>& jobs,
                                     std::size_t atOnce = std::size_t(-1));
// Runs each of `commands` against `api` at the same time.
std::vector<CommandRun> runEachAtOnce(const std::string& api,
                                      const std::vector<Command>& commands = {
                                          std::begin(kAllCommands), std::end(kAllCommands)});

// Runs every command against each of `apis` at once. Each finished run
// passes expectHealthyEnd, under a trace of its case's name and command,
// and then goes to `check` with the index of its API base.
void runEveryCommandAgainst(const std::vector<std::string>& apis,
                            const std::vector<std::string>& names,
                            const std::function<void(std::size_t which, const CommandRun& run,
                                                     const std::string& api)>& check);

// "label / command: N ms, peak RSS N KiB".
std::string describe(const std::string& label, Command c, const Timed& timed);

// A normal end by itself within the run limit, status 0, nothing on
// standard error, neither the password nor the token in the output, and
// (without sanitizers) bounded memory, whatever the service did. The
// figures are kept as test properties (see --gtest_output=xml).
void expectHealthyEnd(const std::string& label, Command c, const Timed& timed);

// What each command prints when an answer arrived but cannot be used.
// Login shows the body as it was received; connect, given a 2xx status,
// shows its report with the fallback values (and is interrupted).
std::string failedAnswer(Command c, const std::string& api, const std::string& loginBody);
// What each command prints for kGoodDoc.
std::string goodAnswer(Command c, const std::string& api, const std::string& home);
// The output when no response arrived. Servers prints fixed text; status,
// login and connect name the cause in libcurl's words, of which
// `causeStart` must begin the one line.
void expectNoResponse(Command c, const std::string& api, const Timed& timed,
                      const std::string& causeStart);

// Answers every command's request under the API base path `base` with
// `reply`. Runs at the same time tell their requests apart by giving each
// its own base.
void routeAll(FakeService& service, const Reply& reply, const std::string& base = "/api");
Reply jsonReply(int status, std::string body);

// Sends a 200 answer with a declared length of `prefix.size() + fillBytes
// + suffix.size()`, generating the fill while sending. Stops when the
// client stops reading.
void sendLargeBody(RawServer::Connection& c, const std::string& prefix, char fill,
                   std::uint64_t fillBytes, const std::string& suffix);

// Sends an answer with this status line (e.g. "401 Unauthorized") and a
// declared length of `prefix` + `count` copies of `unit`, generating the
// copies while sending. Stops when the client stops reading.
void sendRepeated(RawServer::Connection& c, const std::string& status, const std::string& prefix,
                  const std::string& unit, std::uint64_t count);

std::string randomBytes(std::size_t n, unsigned seed);

}  // namespace tovran::e2e
