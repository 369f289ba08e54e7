// The connect command as a user meets it: the tunnel-session request it
// sends, the announcement, the connection report and the denial, and how
// it ends after SIGINT or SIGTERM. Each run gets its own fake service and
// home; the runs of one table are started together and then driven one by
// one, so their fixed pauses overlap.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.hpp"
#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

constexpr int kLongMs = 20000;

const std::string kSessionPath = "/api/vpn/session";
const std::string kDefaultGateway = "in-mum-01.gw.tovrane.net";
const std::string kFallbackAddress = "10.8.0.42/32";
const std::string kOnionAddress = "185.220.101.5 (Tor Onion Exit)";

// U+1F680 (rocket).
std::string announcement(const std::string& node, const std::string& protocolShown) {
  return "\xF0\x9F\x9A\x80 Initiating quantum handshake to [" + node + "] via " + protocolShown +
         "...\n";
}

// U+1F511 (key).
const std::string kKeyLine = "\xF0\x9F\x94\x91 Generating local Curve25519 ephemeral keypair...\n";

const std::string kTunnelActiveLine =
    "\xE2\x9A\xA1 Tunnel active. Press Ctrl+C to terminate connection and restore routes.\n";

// U+1F6E1 U+FE0F (shield), U+2022 (bullet), U+26A1 (high voltage).
std::string report(const std::string& address, const std::string& node, const std::string& gateway,
                   const std::string& protocolShown) {
  return "\n\xF0\x9F\x9B\xA1\xEF\xB8\x8F  TUNNEL ESTABLISHED & PROTECTED!\n"
         "   \xE2\x80\xA2 Assigned IP:       " +
         address +
         "\n"
         "   \xE2\x80\xA2 Cryptography:      ChaCha20-Poly1305 AEAD / Noise_IK\n"
         "   \xE2\x80\xA2 Edge Gateway:      " +
         node + " (" + gateway +
         ")\n"
         "   \xE2\x80\xA2 Protocol:          " +
         protocolShown +
         "\n"
         "   \xE2\x80\xA2 Fail-Closed Kill:  ACTIVE (0 bytes leaked)\n"
         "   \xE2\x80\xA2 DNS Nameserver:    10.13.0.1 (Zero-Log Recursive)\n\n" +
         kTunnelActiveLine;
}

// U+1F50C (plug), U+2713 (check mark).
std::string closing(const std::string& node) {
  return "\n\xF0\x9F\x94\x8C Disconnecting from [" + node +
         "]...\n"
         "\xE2\x9C\x93 Restoring standard network routes and DNS configuration.\n"
         "\xE2\x9C\x93 Security session closed safely.\n";
}

// U+274C (cross mark), U+1F449 (pointing hand).
std::string denial(const std::optional<std::string>& message) {
  std::string out = "\n\xE2\x9D\x8C CONNECTION DENIED: Subscription Inactive or Expired.\n";
  if (message) out += "   " + *message + "\n";
  return out + "\n\xF0\x9F\x91\x89 Please upgrade your subscription plan at: " + kDashboardUrl +
         "\n";
}

std::string requestBody(const std::string& protocolJson, const std::string& nodeJson) {
  return R"({"protocol":")" + protocolJson + R"(","serverId":")" + nodeJson + R"("})";
}

const std::string kDefaultBody = requestBody("wireguard", "in-mum-01");

std::string sessionFile(const std::string& tokenJson) {
  return "{\n"
         "  \"accessToken\": " +
         tokenJson +
         ",\n"
         "  \"userEmail\": \"ada@example.test\",\n"
         "  \"userName\": \"Ada\",\n"
         "  \"plan\": \"pro\",\n"
         "  \"savedAt\": \"2025-03-01T08:35:09Z\"\n"
         "}";
}

Reply json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// One connect invocation: what it is given and what it must show and send.
struct Case {
  std::string name;
  std::vector<std::string> args{};
  Reply reply = json(200, R"({"sessionId":"s-1"})");
  // Written to $HOME/.tovrane/session.json when set.
  std::optional<std::string> session{};
  // Aim the program at a port where nothing listens.
  bool unreachable = false;

  // Expected.
  std::string node = "in-mum-01";
  std::string protocolShown = "WIREGUARD";
  std::string address = kFallbackAddress;
  std::string gateway = kDefaultGateway;
  std::string body = kDefaultBody;
  std::optional<std::string> authorization{};
};

// A started connect invocation with its own service (or closed port) and
// home.
class ConnectRun {
 public:
  explicit ConnectRun(const Case& c) {
    RunOptions options;
    options.args = c.args;
    if (c.unreachable) {
      options.env["TOVRANE_API_URL"] = closed_.url();
    } else {
      service_.route("POST", kSessionPath, c.reply);
      options.env["TOVRANE_API_URL"] = service_.baseUrl();
    }
    if (c.session) {
      const std::filesystem::path dir = std::filesystem::path(sandbox_.home()) / ".tovrane";
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "session.json", std::ios::binary) << *c.session;
    }
    process_.emplace(sandbox_.start(options));
  }

  bool ok() const { return service_.ok() && closed_.ok() && process_->started(); }
  FakeService& service() { return service_; }
  Process& process() { return *process_; }

 private:
  FakeService service_;
  ClosedPort closed_;
  Sandbox sandbox_;
  std::optional<Process> process_;
};

// Standard output once the "Tunnel active" line was read, before any
// signal was sent; nullopt when that line never came.
std::optional<std::string> readReportThenSignal(Process& p, const std::vector<int>& signals) {
  const bool reached = p.readStdoutUntil(kTunnelActiveLine, kLongMs);
  std::string shown = p.stdoutSoFar();
  for (const int sig : signals) p.signal(sig);
  if (!reached) return std::nullopt;
  return shown;
}

void expectOneRequest(const FakeService& service, const std::string& body,
                      const std::optional<std::string>& authorization) {
  const std::vector<RecordedRequest> all = service.requests();
  ASSERT_EQ(all.size(), 1u);
  const RecordedRequest& r = all.front();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, kSessionPath);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(r.header("Transfer-Encoding"), std::nullopt);
  EXPECT_EQ(r.header("Authorization"), authorization);
  EXPECT_EQ(r.body, body);
}

// Starts every case at once, then takes each through the report and
// SIGINT, and then through the closing lines, checking whole outputs and
// the request sent.
void runHeldCases(const std::vector<Case>& cases) {
  std::vector<std::unique_ptr<ConnectRun>> runs;
  for (const Case& c : cases) runs.push_back(std::make_unique<ConnectRun>(c));
  std::vector<std::optional<std::string>> beforeSignal;
  for (const auto& run : runs)
    beforeSignal.push_back(readReportThenSignal(run->process(), {SIGINT}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ConnectRun& run = *runs[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run.ok()) << run.service().error() << run.process().spawnError();
    const RunResult r = run.process().wait(kLongMs);
    const std::string shown = kBanner + announcement(c.node, c.protocolShown) + kKeyLine +
                              report(c.address, c.node, c.gateway, c.protocolShown);
    EXPECT_EQ(beforeSignal[i], shown);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, shown + closing(c.node));
    EXPECT_EQ(r.err, "");
    if (c.unreachable) {
      EXPECT_TRUE(run.service().requests().empty());
    } else {
      expectOneRequest(run.service(), c.body, c.authorization);
    }
  }
}

TEST(Connect, RequestCarriesNodeProtocolAndTokenAsGiven) {
  std::vector<Case> cases;
  {
    Case c{.name = "connect alone"};
    c.args = {"connect"};
    cases.push_back(c);
  }
  {
    Case c{.name = "signed in"};
    c.args = {"connect"};
    c.session = sessionFile(R"("tok")");
    c.authorization = "Bearer tok";
    cases.push_back(c);
  }
  {
    Case c{.name = "token key in other letter case"};
    c.args = {"connect"};
    c.session = R"({"ACCESSTOKEN":"tok-2"})";
    c.authorization = "Bearer tok-2";
    cases.push_back(c);
  }
  {
    Case c{.name = "empty token"};
    c.args = {"connect"};
    c.session = sessionFile(R"("")");
    cases.push_back(c);
  }
  {
    Case c{.name = "session file that is not JSON"};
    c.args = {"connect"};
    c.session = "{\"accessToken\": \"tok\",";
    cases.push_back(c);
  }
  {
    // The token is there, but a bad savedAt makes the whole load fail.
    Case c{.name = "session file with a bad savedAt"};
    c.args = {"connect"};
    c.session = R"({"accessToken":"tok","savedAt":"yesterday"})";
    cases.push_back(c);
  }
  {
    Case c{.name = "node that needs escaping"};
    c.args = {"connect", "a<b>&\"c\\d\xC3\xA9"};
    c.node = "a<b>&\"c\\d\xC3\xA9";
    c.body = requestBody("wireguard", "a\\u003cb\\u003e\\u0026\\\"c\\\\d\xC3\xA9");
    cases.push_back(c);
  }
  {
    Case c{.name = "node in capitals after connect stays as typed"};
    c.args = {"CONNECT", "SG-SIN-01"};
    c.node = "SG-SIN-01";
    c.body = requestBody("wireguard", "SG-SIN-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "node in capitals as the only word is lower-cased"};
    c.args = {"SG-SIN-01"};
    c.node = "sg-sin-01";
    c.body = requestBody("wireguard", "sg-sin-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "bare node"};
    c.args = {"sg-sin-01"};
    c.node = "sg-sin-01";
    c.body = requestBody("wireguard", "sg-sin-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "bare prefix"};
    c.args = {"in-"};
    c.node = "in-";
    c.body = requestBody("wireguard", "in-");
    cases.push_back(c);
  }
  {
    Case c{.name = "node with spaces is neither trimmed nor changed"};
    c.args = {"connect", " de-fra-01 "};
    c.node = " de-fra-01 ";
    c.body = requestBody("wireguard", " de-fra-01 ");
    cases.push_back(c);
  }
  {
    Case c{.name = "empty node after connect"};
    c.args = {"connect", ""};
    cases.push_back(c);
  }
  {
    Case c{.name = "flags after the command word are ignored"};
    c.args = {"connect", "in-mum-01", "--proto", "tor_stealth"};
    cases.push_back(c);
  }
  {
    Case c{.name = "protocol flag before the word"};
    c.args = {"--proto", "tor_stealth", "connect", "in-mum-01"};
    c.protocolShown = "TOR_STEALTH";
    c.address = kOnionAddress;
    c.body = requestBody("tor_stealth", "in-mum-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "any protocol text is sent as given and shown upper-cased"};
    c.args = {"--proto=w\xC3\xAFre<&>", "jp-tyo-01"};
    c.node = "jp-tyo-01";
    c.protocolShown = "W\xC3\x8FRE<&>";
    c.body = requestBody("w\xC3\xAFre\\u003c\\u0026\\u003e", "jp-tyo-01");
    cases.push_back(c);
  }
  runHeldCases(cases);
}

TEST(Connect, AssignedAddressFollowsTheExactTorStealthProtocol) {
  const Reply withAddress = json(
      200, R"({"sessionId":"s-2","clientVirtualIp":"10.99.0.7/32","assignedServer":"gw-7.test"})");
  std::vector<Case> cases;
  {
    Case c{.name = "tor_stealth replaces the service's address"};
    c.args = {"--proto=tor_stealth", "connect"};
    c.reply = withAddress;
    c.protocolShown = "TOR_STEALTH";
    c.address = kOnionAddress;
    c.gateway = "gw-7.test";
    c.body = requestBody("tor_stealth", "in-mum-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "tor_stealth with nothing from the service"};
    c.args = {"--proto=tor_stealth", "connect"};
    c.unreachable = true;
    c.protocolShown = "TOR_STEALTH";
    c.address = kOnionAddress;
    cases.push_back(c);
  }
  {
    Case c{.name = "TOR_STEALTH is another protocol"};
    c.args = {"--proto=TOR_STEALTH", "connect"};
    c.reply = withAddress;
    c.protocolShown = "TOR_STEALTH";
    c.address = "10.99.0.7/32";
    c.gateway = "gw-7.test";
    c.body = requestBody("TOR_STEALTH", "in-mum-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "Tor_Stealth without an address from the service"};
    c.args = {"--proto=Tor_Stealth", "in-mum-01"};
    c.protocolShown = "TOR_STEALTH";
    c.body = requestBody("Tor_Stealth", "in-mum-01");
    cases.push_back(c);
  }
  {
    Case c{.name = "tor_stealth with a trailing space"};
    c.args = {"--proto=tor_stealth ", "connect"};
    c.reply = withAddress;
    c.protocolShown = "TOR_STEALTH ";
    c.address = "10.99.0.7/32";
    c.gateway = "gw-7.test";
    c.body = requestBody("tor_stealth ", "in-mum-01");
    cases.push_back(c);
  }
  {
    // "via" and the dots have one space between them; the Protocol line
    // ends right after the padding.
    Case c{.name = "empty protocol"};
    c.args = {"--proto=", "connect"};
    c.protocolShown = "";
    c.body = requestBody("", "in-mum-01");
    cases.push_back(c);
  }
  runHeldCases(cases);
}

TEST(Connect, ReportTakesWhatTheAnswerGivesAndFallsBackForTheRest) {
  std::vector<Case> cases;
  {
    Case c{.name = "address and gateway given"};
    c.reply = json(200, R"({"sessionId":"s-3","status":"active","protocol":"wireguard",)"
                        R"("clientVirtualIp":"10.7.0.9/32","assignedServer":"edge-9.tovrane.test",)"
                        R"("assignedPort":51820,"encryption":"x","tunnelInterface":"wg0",)"
                        R"("connectedAt":"2025-03-01T08:35:09Z"})");
    c.args = {"connect"};
    c.address = "10.7.0.9/32";
    c.gateway = "edge-9.tovrane.test";
    cases.push_back(c);
  }
  {
    Case c{.name = "only a session ID"};
    c.args = {"connect"};
    c.reply = json(200, R"({"sessionId":"s-4"})");
    cases.push_back(c);
  }
  {
    Case c{.name = "port as text does not lose the other members"};
    c.args = {"connect"};
    c.reply = json(200, R"({"clientVirtualIp":"10.7.0.10/32","assignedPort":"51820",)"
                        R"("assignedServer":"edge-10.tovrane.test"})");
    c.address = "10.7.0.10/32";
    c.gateway = "edge-10.tovrane.test";
    cases.push_back(c);
  }
  {
    Case c{.name = "keys in other letter case"};
    c.args = {"connect"};
    c.reply = json(200, R"({"ClientVirtualIP":"10.7.0.11/32","ASSIGNEDSERVER":"edge-11.test"})");
    c.address = "10.7.0.11/32";
    c.gateway = "edge-11.test";
    cases.push_back(c);
  }
  {
    Case c{.name = "empty and null members fall back"};
    c.args = {"connect"};
    c.reply = json(200, R"({"clientVirtualIp":"","assignedServer":null})");
    cases.push_back(c);
  }
  {
    Case c{.name = "401 with an error body is reported like a success"};
    c.args = {"connect"};
    c.session = sessionFile(R"("stale")");
    c.authorization = "Bearer stale";
    c.reply = json(401, R"({"error":"unauthorized","message":"token expired"})");
    cases.push_back(c);
  }
  {
    Case c{.name = "500 with an error body and an address"};
    c.args = {"connect"};
    c.reply =
        json(500, R"({"error":"internal","message":"db down","clientVirtualIp":"10.7.0.12/32"})");
    c.address = "10.7.0.12/32";
    cases.push_back(c);
  }
  {
    Case c{.name = "HTML page"};
    c.args = {"connect"};
    c.reply = json(502, "<html><body>Bad Gateway</body></html>");
    c.reply.contentType = "text/html";
    cases.push_back(c);
  }
  {
    Case c{.name = "service unreachable"};
    c.args = {"connect"};
    c.unreachable = true;
    cases.push_back(c);
  }
  runHeldCases(cases);
}

TEST(Connect, RefusalPrintsTheDenialAndEndsWithoutWaiting) {
  struct Denied {
    std::string name;
    Reply reply;
    std::optional<std::string> message;
  };
  std::vector<Denied> cases = {
      {"message", json(403, R"({"error":"forbidden","message":"Plan expired on 2025-01-31"})"),
       "Plan expired on 2025-01-31"},
      {"message in other letter case", json(403, R"({"MESSAGE":"No plan"})"), "No plan"},
      {"empty body", json(403, ""), std::nullopt},
      {"empty message", json(403, R"({"message":""})"), std::nullopt},
      {"HTML", json(403, "<html><h1>Forbidden</h1></html>"), std::nullopt},
  };
  cases[4].reply.contentType = "text/html";
  for (const Denied& d : cases) {
    SCOPED_TRACE(d.name);
    FakeService service;
    ASSERT_TRUE(service.ok()) << service.error();
    service.route("POST", kSessionPath, d.reply);
    Sandbox sandbox;
    RunOptions options;
    options.args = {"connect"};
    options.env["TOVRANE_API_URL"] = service.baseUrl();
    options.timeoutMs = 10000;  // no signal is ever sent: the program must end by itself
    const RunResult r = sandbox.run(options);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, kBanner + announcement("in-mum-01", "WIREGUARD") + denial(d.message));
    EXPECT_EQ(r.err, "");
    expectOneRequest(service, kDefaultBody, std::nullopt);
  }
}

TEST(Connect, EveryWayOfStoppingTheWaitPrintsOneSetOfClosingLines) {
  struct Stop {
    std::string name;
    std::vector<int> signals;
  };
  const std::vector<Stop> stops = {
      {"SIGINT", {SIGINT}},
      {"SIGTERM", {SIGTERM}},
      {"two SIGINTs", {SIGINT, SIGINT}},
      {"SIGINT then SIGTERM", {SIGINT, SIGTERM}},
      {"SIGTERM then SIGINT", {SIGTERM, SIGINT}},
  };
  // Staggered answers bring each run to its last line while the test is
  // already reading, so every signal follows that line as closely as a
  // script watching the output would send it.
  std::vector<std::unique_ptr<ConnectRun>> runs;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    Case c;
    c.args = {"us-nyc-01"};
    c.reply.delayMs = static_cast<int>(i) * 250;
    runs.push_back(std::make_unique<ConnectRun>(c));
  }
  std::vector<std::optional<std::string>> beforeSignal;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    beforeSignal.push_back(readReportThenSignal(runs[i]->process(), stops[i].signals));
  }
  const std::string shown = kBanner + announcement("us-nyc-01", "WIREGUARD") + kKeyLine +
                            report(kFallbackAddress, "us-nyc-01", kDefaultGateway, "WIREGUARD");
  for (std::size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE(stops[i].name);
    ASSERT_TRUE(runs[i]->ok());
    const RunResult r = runs[i]->process().wait(kLongMs);
    EXPECT_EQ(beforeSignal[i], shown);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, shown + closing("us-nyc-01"));
    EXPECT_EQ(r.err, "");
  }
}

TEST(Connect, SignalDuringTheRequestEndsTheProcessAtOnce) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    Case c;
    c.args = {"connect"};
    c.reply.delayMs = 8000;  // released early when the service stops
    ConnectRun run(c);
    ASSERT_TRUE(run.ok());
    Process& p = run.process();
    const std::string announced = kBanner + announcement("in-mum-01", "WIREGUARD");
    ASSERT_TRUE(p.readStdoutUntil(announced, kLongMs)) << p.stdoutSoFar();
    // Bounded wait until the request has reached the service.
    for (int i = 0; i < 400 && run.service().requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_EQ(run.service().requests().size(), 1u);
    p.signal(sig);
    const RunResult r = p.wait(5000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, sig);
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_EQ(r.out, announced);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace tovran::e2e
