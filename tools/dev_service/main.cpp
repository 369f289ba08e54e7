// tovrane-dev-service: a small account service on 127.0.0.1 for trying the
// client without an account. One demo account, a few servers, and switches
// for the interesting answers: --expired (the plan has run out: status
// shows the renewal notice, connect is denied) and --deny (the plan is
// active, but connect is refused). It listens on a free port unless told
// one, and prints the export line that points the client at it. A port
// that is already taken is an error: the service says so on one line and
// exits with status 1. An argument it does not take is named on standard
// error, followed by the usage, and the exit status is 2. Told the process
// that started it (--stop-with-parent PID), it stops when that process
// ends, however it ends, SIGKILL included.
//
//   tovrane-dev-service [--port N] [--expired] [--deny] [--stop-with-parent PID]
//
// Then paste the printed `export TOVRANE_API_URL=...` line and run
// `tovran-vpn login` (demo@tovrane.test / demo).
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fake_service.hpp"

namespace {

using tovran::e2e::FakeService;
using tovran::e2e::RecordedRequest;
using tovran::e2e::Reply;

constexpr std::string_view kEmail = "demo@tovrane.test";
constexpr std::string_view kPassword = "demo";
constexpr std::string_view kToken = "dev-token-7f3a9c";

constexpr const char* kUsage =
    "usage: tovrane-dev-service [--port N] [--expired] [--deny] [--stop-with-parent PID]\n"
    "\n"
    "A demo account service on 127.0.0.1 for trying tovran-vpn (account\n"
    "demo@tovrane.test, password demo). At start it prints the line\n"
    "  export TOVRANE_API_URL=http://127.0.0.1:PORT/api\n"
    "to paste into the shell where tovran-vpn runs. Ctrl+C stops it.\n"
    "\n"
    "  --port N    listen on port N (default: a free port, chosen at start)\n"
    "  --expired   the demo plan has run out: status shows the renewal notice,\n"
    "              connect is denied\n"
    "  --deny      the plan is active, but connect is refused\n"
    "  --stop-with-parent PID\n"
    "              stop when process PID, which started the service, ends\n"
    "  --help      this text\n";

struct Options {
  int port = 0;  // 0: a free port
  bool help = false;
  bool expired = false;
  bool deny = false;
  pid_t parent = 0;  // 0: none to stop with
};

// The port named after --port: decimal digits only, 0 (a free port) to
// 65535.
std::optional<int> portNumber(std::string_view text) {
  int port = -1;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, port);
  if (error != std::errc{} || end != last || port < 0 || port > 65535) return std::nullopt;
  return port;
}

// The process ID named after --stop-with-parent: decimal digits only, above 1.
std::optional<pid_t> processId(std::string_view text) {
  long pid = 0;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, pid);
  if (error != std::errc{} || end != last || pid < 2 || pid != static_cast<pid_t>(pid)) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

// Reads the command line into `options`. Returns what it refused, naming
// the argument as typed, or an empty string when it took every argument.
std::string parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--expired") {
      options.expired = true;
    } else if (arg == "--deny") {
      options.deny = true;
    } else if (arg == "--port") {
      if (i + 1 == argc) return "--port: needs a port number";
      const std::string_view value = argv[++i];
      const std::optional<int> port = portNumber(value);
      if (!port) return "--port: not a port number: " + std::string(value);
      options.port = *port;
    } else if (arg == "--stop-with-parent") {
      if (i + 1 == argc) return "--stop-with-parent: needs a process ID";
      const std::string_view value = argv[++i];
      const std::optional<pid_t> pid = processId(value);
      if (!pid) return "--stop-with-parent: not a process ID: " + std::string(value);
      options.parent = *pid;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  return {};
}

Reply json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

bool authorised(const RecordedRequest& request) {
  return request.header("authorization") == "Bearer " + std::string(kToken);
}

// Whether the login body names the demo account. The service is for
// trying the client, so a plain search of the compact body is enough.
bool demoCredentials(const std::string& body) {
  return body.find("\"email\":\"" + std::string(kEmail) + "\"") != std::string::npos &&
         body.find("\"password\":\"" + std::string(kPassword) + "\"") != std::string::npos;
}

// The node the client asked for (its "serverId"), or "in-mum-01".
std::string requestedNode(const std::string& body) {
  const std::string key = "\"serverId\":\"";
  const std::size_t start = body.find(key);
  if (start == std::string::npos) return "in-mum-01";
  const std::size_t from = start + key.size();
  const std::size_t end = body.find('"', from);
  std::string node = body.substr(from, end == std::string::npos ? 0 : end - from);
  for (char c : node) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return "in-mum-01";
  }
  return node.empty() ? "in-mum-01" : node;
}

void addRoutes(FakeService& service, const Options& options) {
  service.routeHandler("POST", "/api/auth/login", [](const RecordedRequest& request) {
    if (!demoCredentials(request.body)) {
      return json(401, R"({"error":"Invalid email or password"})");
    }
    return json(200, R"({"user":{"id":"u-1","name":"Demo User","role":"user","plan":"pro"},)"
                     R"("tokens":{"accessToken":")" +
                         std::string(kToken) + R"("}})");
  });

  const std::string status = options.expired ? "expired" : "active";
  const std::string days = options.expired ? "-3" : "27";
  const std::string expiry = options.expired ? "2026-12-12" : "2027-01-11";
  service.routeHandler(
      "GET", "/api/user/profile", [status, days, expiry](const RecordedRequest& request) {
        if (!authorised(request)) return json(401, R"({"error":"Unauthorized"})");
        return json(
            200, R"({"user":{"id":"u-1","name":"Demo User","email":")" + std::string(kEmail) +
                     R"(","role":"user","plan":"pro","plan_status":")" + status +
                     R"(","plan_expires_at":")" + expiry +
                     R"(T00:00:00Z","max_devices":5,)"
                     R"("remaining_days":)" +
                     days + R"(,"is_expired":)" + (status == "active" ? "false" : "true") +
                     R"(,"effective_status":")" + status +
                     R"(","active_sessions_count":1,)"
                     R"("plan_details":{"name":"Pro Annual","price":59.99,"speed_mbps":1000}}})");
      });

  service.route(
      "GET", "/api/servers",
      json(
          200,
          R"({"count":4,"servers":[)"
          R"({"id":"in-mum-01","country":"India","city":"Mumbai","flag":"🇮🇳","host":"in-mum-01.dev.test","endpoint":"127.0.0.1:51820","base_ping_ms":12,"current_load":41,"status":"online"},)"
          R"({"id":"sg-sin-01","country":"Singapore","city":"Jurong","flag":"🇸🇬","host":"sg-sin-01.dev.test","endpoint":"127.0.0.1:51821","base_ping_ms":24,"current_load":63,"status":"online"},)"
          R"({"id":"de-fra-01","country":"Germany","city":"Frankfurt","flag":"🇩🇪","host":"de-fra-01.dev.test","endpoint":"127.0.0.1:51822","base_ping_ms":78,"current_load":17,"status":"online"},)"
          R"({"id":"ch-zrh-01","country":"Switzerland","city":"Zurich","flag":"🇨🇭","host":"ch-zrh-01.dev.test","endpoint":"127.0.0.1:51823","base_ping_ms":85,"current_load":8,"status":"online"}]})"));

  // --expired: the plan has run out. --deny: the plan is fine, but the
  // service refuses new connections.
  const std::string refusal =
      options.expired ? R"({"error":"forbidden","message":"Your plan has expired."})"
      : options.deny
          ? R"({"error":"forbidden","message":"New connections are refused for this account."})"
          : "";
  service.routeHandler("POST", "/api/vpn/session", [refusal](const RecordedRequest& request) {
    if (!refusal.empty()) return json(403, refusal);
    if (!authorised(request)) return json(401, R"({"error":"Unauthorized"})");
    return json(200, R"({"sessionId":"s-1","status":"connected","protocol":"wireguard",)"
                     R"("clientVirtualIp":"10.8.0.17/32","assignedServer":")" +
                         requestedNode(request.body) +
                         R"(.dev.test",)"
                         R"("assignedPort":51820})");
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string refused = parseOptions(argc, argv, options); !refused.empty()) {
    std::fprintf(stderr, "tovrane-dev-service: %s\n", refused.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Stop on Ctrl+C or SIGTERM: wait for either with the signals blocked.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // The kernel sends SIGTERM when the parent ends. Asked for only now, so
  // a parent that ended before is caught by its ID: this process has been
  // handed to another by then.
  if (options.parent != 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != options.parent) {
      std::fprintf(stderr,
                   "tovrane-dev-service: --stop-with-parent: process %ld has ended or did not "
                   "start this service\n",
                   static_cast<long>(options.parent));
      return 1;
    }
  }

  // A port another program listens on is refused, so two copies never
  // share one and answer in turn.
  FakeService service(FakeService::Transport::Http, options.port);
  if (!service.ok()) {
    std::fprintf(stderr, "tovrane-dev-service: %s\n", service.error().c_str());
    return 1;
  }
  addRoutes(service, options);
  std::printf("tovrane-dev-service listening on %s (demo account %s / %s)%s%s\n",
              service.baseUrl().c_str(), std::string(kEmail).c_str(),
              std::string(kPassword).c_str(), options.expired ? ", plan expired" : "",
              options.deny ? ", connections denied" : "");
  std::printf("export TOVRANE_API_URL=%s\n", service.baseUrl().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
