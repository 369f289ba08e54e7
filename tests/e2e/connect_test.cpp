// The connect command as a user meets it: the tunnel-session request it
// sends, the announcement, the connection report, the denial and the
// failures, and how it ends after SIGINT or SIGTERM. Each run gets its own fake service and
// home; the runs of one table are started together and then driven one by
// one, so their fixed pauses overlap.
#include "expected/connect.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "expected/front_end.hpp"
#include "fake_service.hpp"
#include "harness.hpp"

namespace tovran::e2e {
namespace {

// Upper bound in milliseconds for reading up to an awaited line and for waiting for a program to
// end.
constexpr int kLongMs = 20000;

const std::string kSessionPath = "/api/vpn/session";

// Both arguments go between the quotes as they are, so the caller passes text already escaped for
// JSON. requestBody("wireguard", "in-mum-01") gives
// {"protocol":"wireguard","serverId":"in-mum-01"}. The result is compared byte for byte with what
// was sent, so key order and the lack of spaces count too.
std::string requestBody(const std::string& protocolJson, const std::string& nodeJson) {
  return R"({"protocol":")" + protocolJson + R"(","serverId":")" + nodeJson + R"("})";
}

const std::string kDefaultBody = requestBody("wireguard", "in-mum-01");

// The token is pasted in as a JSON value, so its quotes belong to the argument: R"("tok")" gives
// the string tok, and R"("")" an empty string.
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

// The content type keeps Reply's default; a test that needs another one sets it on the result.
Reply json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// One connect invocation: what it is given and what it must show and send.
struct Case {
  // Tests fill a Case with designated initializers, which must follow the order of declaration
  // here. Members left out keep their defaults, which together describe a plain "connect" without
  // a session file.
  std::string name;
  std::vector<std::string> args{};
  // The default answer carries neither an address nor a gateway, which is why the expected address
  // and gateway below default to the fallbacks.
  Reply reply = json(200, R"({"sessionId":"s-1"})");
  // Written to $HOME/.tovrane/session.json when set.
  std::optional<std::string> session{};
  // Aim the program at a port where nothing listens.
  bool unreachable = false;

  // Expected.
  std::string node = "in-mum-01";
  // Kept apart from `body` because the report shows the protocol in upper case while the request
  // carries it as typed.
  std::string protocolShown = "WIREGUARD";
  std::string address = kFallbackAddress;
  std::string gateway = kDefaultGateway;
  // Not derived from `node` or `protocolShown`: a case that changes the node or the protocol has
  // to set this as well.
  std::string body = kDefaultBody;
  // nullopt means the request must have no Authorization header at all, which differs from a
  // header with an empty value.
  std::optional<std::string> authorization{};
  // The whole of standard error, so by default nothing may be printed there.
  std::string err{};
};

// A started connect invocation with its own service (or closed port) and
// home.
class ConnectRun {
 public:
  // Starts the program and returns without waiting for it, which lets a test have many runs going
  // at once. The route, the session file and the environment have to be in place before the start,
  // as the program may use them right away. Trouble is not reported here; callers ask ok().
  explicit ConnectRun(const Case& c) {
    RunOptions options;
    options.args = c.args;
    if (c.unreachable) {
      options.env["TOVRANE_API_URL"] = closed_.url();
    } else {
      // With `unreachable` set, this service gets no route and its address is not handed out, so a
      // test can check that it received nothing.
      service_.route("POST", kSessionPath, c.reply);
      options.env["TOVRANE_API_URL"] = service_.baseUrl();
    }
    if (c.session) {
      const std::filesystem::path dir = std::filesystem::path(sandbox_.home()) / ".tovrane";
      std::filesystem::create_directories(dir);
      // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
      // closes the file before the program starts.
      std::ofstream(dir / "session.json", std::ios::binary) << *c.session;
    }
    // Environment values are optional, as a variable can also be unset; both branches above have
    // given this one a value.
    api_ = *options.env["TOVRANE_API_URL"];
    process_.emplace(sandbox_.start(options));
  }

  // Covers the service and the closed port alike, whichever of the two the program was aimed at.
  // The constructor has filled `process_`, so it can be dereferenced even when the start failed.
  bool ok() const { return service_.ok() && closed_.ok() && process_->started(); }
  FakeService& service() { return service_; }
  Process& process() { return *process_; }
  // The API base the program was given.
  const std::string& api() const { return api_; }

 private:
  // Members are destroyed in reverse order, so the process object goes first, while its home, the
  // closed port and the service still exist. Keep `process_` last.
  FakeService service_;
  ClosedPort closed_;
  Sandbox sandbox_;
  std::string api_;
  std::optional<Process> process_;
};

// Standard output once the "Tunnel active" line was read, before any
// signal was sent; nullopt when that line never came.
std::optional<std::string> readReportThenSignal(Process& p, const std::vector<int>& signals) {
  const bool reached = p.readStdoutUntil(kTunnelActive, kLongMs);
  // Copied before the first signal is sent, so the closing lines cannot be part of it.
  std::string shown = p.stdoutSoFar();
  // The signals go out even when the line did not come, so a program that is stuck elsewhere is
  // told to stop too; the miss is reported only afterwards. Several signals follow each other
  // without a pause.
  for (const int sig : signals) p.signal(sig);
  if (!reached) return std::nullopt;
  return shown;
}

// Call this once the program has ended, when no further request can come in. A failed ASSERT here
// leaves only this helper, and the caller carries on.
void expectOneRequest(const FakeService& service, const std::string& body,
                      const std::optional<std::string>& authorization) {
  const std::vector<RecordedRequest> all = service.requests();
  ASSERT_EQ(all.size(), 1u);
  const RecordedRequest& r = all.front();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, kSessionPath);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // The length counts bytes, not characters: the default body gives "47", and an accented letter
  // in UTF-8 adds two.
  EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
  // Together with the length above, this rules out a chunked body.
  EXPECT_EQ(r.header("Transfer-Encoding"), std::nullopt);
  // Both sides are optional, so an expected nullopt matches only a missing header.
  EXPECT_EQ(r.header("Authorization"), authorization);
  EXPECT_EQ(r.body, body);
}

// Starts every case at once, then takes each through the report and
// SIGINT, and then through the closing lines, checking whole outputs and
// the request sent.
void runHeldCases(const std::vector<Case>& cases) {
  // Held by pointer, so a run stays where it is while the vector grows.
  std::vector<std::unique_ptr<ConnectRun>> runs;
  for (const Case& c : cases) runs.push_back(std::make_unique<ConnectRun>(c));
  // Has the same indexes as `cases` and `runs`. Every run is read and signalled before the first
  // one is waited for, so the pauses on the way out overlap as well.
  std::vector<std::optional<std::string>> beforeSignal;
  for (const auto& run : runs)
    beforeSignal.push_back(readReportThenSignal(run->process(), {SIGINT}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ConnectRun& run = *runs[i];
    SCOPED_TRACE(c.name);
    // A failed ASSERT in this loop ends the whole function, leaving the later cases unchecked.
    ASSERT_TRUE(run.ok()) << run.service().error() << run.process().spawnError();
    const RunResult r = run.process().wait(kLongMs);
    const std::string shown =
        kBanner + connectUntilWait(c.address, c.node, c.gateway, c.protocolShown);
    // A nullopt, meaning the last line was not reached, is unequal to any string and fails here.
    EXPECT_EQ(beforeSignal[i], shown);
    ASSERT_FALSE(r.timedOut);
    // No terminating signal and status 0 show that the program caught SIGINT and left by itself
    // instead of being killed by it.
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    // The result holds everything printed since the start, so this also proves that nothing came
    // between the report and the closing lines.
    EXPECT_EQ(r.out, shown + closingLines(c.node));
    EXPECT_EQ(r.err, c.err);
    expectOneRequest(run.service(), c.body, c.authorization);
  }
}

TEST(Connect, RequestCarriesNodeProtocolAndTokenAsGiven) {
  std::vector<Case> cases;
  // With no node given, the defaults of Case apply, so in-mum-01 over wireguard is what the
  // program itself must choose.
  cases.push_back({.name = "connect alone", .args = {"connect"}});
  cases.push_back({.name = "signed in",
                   .args = {"connect"},
                   .session = sessionFile(R"("tok")"),
                   .authorization = "Bearer tok"});
  // The token is the only member here: the others need not be present for it to be used.
  cases.push_back({.name = "token key in other letter case",
                   .args = {"connect"},
                   .session = R"({"ACCESSTOKEN":"tok-2"})",
                   .authorization = "Bearer tok-2"});
  // An empty token counts as signed out: no header is expected, not a "Bearer " with nothing after
  // it.
  cases.push_back({.name = "empty token", .args = {"connect"}, .session = sessionFile(R"("")")});
  // A broken session file does not stop the command or print a complaint: the request goes out
  // without a token and standard error stays empty.
  cases.push_back({.name = "session file that is not JSON",
                   .args = {"connect"},
                   .session = "{\"accessToken\": \"tok\","});
  // The token is there, but a bad savedAt makes the whole load fail.
  cases.push_back({.name = "session file with a bad savedAt",
                   .args = {"connect"},
                   .session = R"({"accessToken":"tok","savedAt":"yesterday"})"});
  cases.push_back({.name = "node that needs escaping",
                   .args = {"connect", "a<b>&\"c\\d\xC3\xA9"},
                   .node = "a<b>&\"c\\d\xC3\xA9",
                   .body = requestBody("wireguard", "a\\u003cb\\u003e\\u0026\\\"c\\\\d\xC3\xA9")});
  // The command word is matched in any letter case, but that does not carry over to the node after
  // it.
  cases.push_back({.name = "node in capitals after connect stays as typed",
                   .args = {"CONNECT", "SG-SIN-01"},
                   .node = "SG-SIN-01",
                   .body = requestBody("wireguard", "SG-SIN-01")});
  cases.push_back({.name = "node in capitals as the only word is lower-cased",
                   .args = {"SG-SIN-01"},
                   .node = "sg-sin-01",
                   .body = requestBody("wireguard", "sg-sin-01")});
  cases.push_back({.name = "bare node",
                   .args = {"sg-sin-01"},
                   .node = "sg-sin-01",
                   .body = requestBody("wireguard", "sg-sin-01")});
  // The prefix alone is enough for a word to be taken as a node, and it is sent without being
  // completed.
  cases.push_back({.name = "bare prefix",
                   .args = {"in-"},
                   .node = "in-",
                   .body = requestBody("wireguard", "in-")});
  cases.push_back({.name = "node with spaces is neither trimmed nor changed",
                   .args = {"connect", " de-fra-01 "},
                   .node = " de-fra-01 ",
                   .body = requestBody("wireguard", " de-fra-01 ")});
  // An empty node counts as none, so the default node is expected.
  cases.push_back({.name = "empty node after connect", .args = {"connect", ""}});
  // The flag's value is dropped with it: the protocol stays wireguard, and the message names
  // --proto but not tor_stealth.
  cases.push_back({.name = "flags after the command word are ignored, and named",
                   .args = {"connect", "in-mum-01", "--proto", "tor_stealth"},
                   .err = "tovran-vpn: flags go before the command word; ignored: --proto\n"});
  cases.push_back({.name = "a flag in the node's place is the node, and named",
                   .args = {"connect", "--help"},
                   .node = "--help",
                   .body = requestBody("wireguard", "--help"),
                   .err = "tovran-vpn: flags go before the command word; ignored: --help\n"});
  // For a flag written with "=", the message has only the part before it.
  cases.push_back({.name = "bare node followed by a flag",
                   .args = {"SG-sin-01", "--proto=tor_stealth"},
                   .node = "sg-sin-01",
                   .body = requestBody("wireguard", "sg-sin-01"),
                   .err = "tovran-vpn: flags go before the command word; ignored: --proto\n"});
  cases.push_back({.name = "protocol flag before the word",
                   .args = {"--proto", "tor_stealth", "connect", "in-mum-01"},
                   .protocolShown = "TOR_STEALTH",
                   .address = kOnionAddress,
                   .body = requestBody("tor_stealth", "in-mum-01")});
  // The protocol is not checked against a list. Upper-casing reaches beyond ASCII: the bytes C3 AF
  // turn into C3 8F on the terminal, while the request keeps C3 AF and escapes only the markup
  // characters.
  cases.push_back({.name = "any protocol text is sent as given and shown upper-cased",
                   .args = {"--proto=w\xC3\xAFre<&>", "jp-tyo-01"},
                   .node = "jp-tyo-01",
                   .protocolShown = "W\xC3\x8FRE<&>",
                   .body = requestBody("w\xC3\xAFre\\u003c\\u0026\\u003e", "jp-tyo-01")});
  runHeldCases(cases);
}

TEST(Connect, AssignedAddressFollowsTheExactTorStealthProtocol) {
  // Has an address and a gateway, so a case can tell whether the service's address was used or
  // replaced.
  const Reply withAddress = json(
      200, R"({"sessionId":"s-2","clientVirtualIp":"10.99.0.7/32","assignedServer":"gw-7.test"})");
  std::vector<Case> cases;
  // Only the address is replaced; the gateway still comes from the answer.
  cases.push_back({.name = "tor_stealth replaces the service's address",
                   .args = {"--proto=tor_stealth", "connect"},
                   .reply = withAddress,
                   .protocolShown = "TOR_STEALTH",
                   .address = kOnionAddress,
                   .gateway = "gw-7.test",
                   .body = requestBody("tor_stealth", "in-mum-01")});
  // The onion address does not depend on the answer, while the gateway falls back as the empty
  // body gives none.
  cases.push_back({.name = "tor_stealth with an answer that does not decode",
                   .args = {"--proto=tor_stealth", "connect"},
                   .reply = json(200, ""),
                   .protocolShown = "TOR_STEALTH",
                   .address = kOnionAddress,
                   .body = requestBody("tor_stealth", "in-mum-01")});
  // On the terminal this protocol looks the same as tor_stealth; the body and the address tell
  // them apart. The choice of address must therefore use the text as typed, not the upper-cased
  // form.
  cases.push_back({.name = "TOR_STEALTH is another protocol",
                   .args = {"--proto=TOR_STEALTH", "connect"},
                   .reply = withAddress,
                   .protocolShown = "TOR_STEALTH",
                   .address = "10.99.0.7/32",
                   .gateway = "gw-7.test",
                   .body = requestBody("TOR_STEALTH", "in-mum-01")});
  cases.push_back({.name = "Tor_Stealth without an address from the service",
                   .args = {"--proto=Tor_Stealth", "in-mum-01"},
                   .protocolShown = "TOR_STEALTH",
                   .body = requestBody("Tor_Stealth", "in-mum-01")});
  // The space is kept in the request and on the terminal, and it is enough to make this a
  // different protocol.
  cases.push_back({.name = "tor_stealth with a trailing space",
                   .args = {"--proto=tor_stealth ", "connect"},
                   .reply = withAddress,
                   .protocolShown = "TOR_STEALTH ",
                   .address = "10.99.0.7/32",
                   .gateway = "gw-7.test",
                   .body = requestBody("tor_stealth ", "in-mum-01")});
  // "via" and the dots have one space between them; the Protocol line
  // ends right after the padding.
  cases.push_back({.name = "empty protocol",
                   .args = {"--proto=", "connect"},
                   .protocolShown = "",
                   .body = requestBody("", "in-mum-01")});
  runHeldCases(cases);
}

TEST(Connect, ReportTakesWhatTheAnswerGivesAndFallsBackForTheRest) {
  std::vector<Case> cases;
  cases.push_back(
      {.name = "address and gateway given",
       .args = {"connect"},
       .reply =
           json(200, R"({"sessionId":"s-3","status":"active","protocol":"wireguard",)"
                     R"("clientVirtualIp":"10.7.0.9/32","assignedServer":"edge-9.tovrane.test",)"
                     R"("assignedPort":51820,"encryption":"x","tunnelInterface":"wg0",)"
                     R"("connectedAt":"2025-03-01T08:35:09Z"})"),
       .address = "10.7.0.9/32",
       .gateway = "edge-9.tovrane.test"});
  cases.push_back({.name = "only a session ID",
                   .args = {"connect"},
                   .reply = json(200, R"({"sessionId":"s-4"})")});
  // The mistyped port stands between the two members that matter, so the gateway after it shows
  // that decoding went on past it.
  cases.push_back({.name = "port as text does not lose the other members",
                   .args = {"connect"},
                   .reply = json(200, R"({"clientVirtualIp":"10.7.0.10/32","assignedPort":"51820",)"
                                      R"("assignedServer":"edge-10.tovrane.test"})"),
                   .address = "10.7.0.10/32",
                   .gateway = "edge-10.tovrane.test"});
  cases.push_back(
      {.name = "keys in other letter case",
       .args = {"connect"},
       .reply = json(200, R"({"ClientVirtualIP":"10.7.0.11/32","ASSIGNEDSERVER":"edge-11.test"})"),
       .address = "10.7.0.11/32",
       .gateway = "edge-11.test"});
  // An empty string and a null are treated like a missing member.
  cases.push_back({.name = "empty and null members fall back",
                   .args = {"connect"},
                   .reply = json(200, R"({"clientVirtualIp":"","assignedServer":null})")});
  runHeldCases(cases);
}

// Only a 2xx answer leads to the report and the wait. A refusal (403)
// prints the denial; no response at all, or a status that is neither 403
// nor 2xx, prints the failure: the status and the service's own words
// ("message", else "error"), and for 401 the way back in. Those paths have
// no pause, no report and no wait: the program ends by itself, without any
// signal, and with status 0.
TEST(Connect, OnlyA2xxAnswerLeadsToTheReportAndTheWait) {
  struct Row {
    std::string name;
    // What the service would answer; the row with the closed port needs one only to fill the
    // place.
    Reply reply;
    // What follows the announcement; given the API base. For a row that
    // waits, up to the wait.
    std::function<std::string(const std::string& api)> expected;
    bool waits = false;
    // Aim the program at a port where nothing listens; the output then
    // ends with libcurl's cause on the same line.
    bool unreachable = false;
  };
  // Wraps a fixed text as a function that ignores the API base, for rows whose output does not
  // depend on the port.
  auto text = [](std::string t) { return [t](const std::string&) { return t; }; };
  auto html = [](int status, std::string page) {
    Reply r = json(status, std::move(page));
    r.contentType = "text/html";
    return r;
  };
  const std::vector<Row> rows = {
      {"403 with a message",
       json(403, R"({"error":"forbidden","message":"Plan expired on 2025-01-31"})"),
       text(denial("Plan expired on 2025-01-31"))},
      {"403 with the message key in other letter case", json(403, R"({"MESSAGE":"No plan"})"),
       text(denial("No plan"))},
      {"403 with an empty body", json(403, ""), text(denial(std::nullopt))},
      {"403 with an empty message", json(403, R"({"message":""})"), text(denial(std::nullopt))},
      {"403 with HTML", html(403, "<html><h1>Forbidden</h1></html>"), text(denial(std::nullopt))},
      {"no answer: a closed port", json(200, "{}"),
       [](const std::string& api) {
         const std::string port = api.substr(api.rfind(':') + 1, api.size() - api.rfind(':') - 5);
         // Ends with a space so that the port must match in full; the rest of libcurl's message is
         // left open.
         return connectNoResponse(api) + "Failed to connect to 127.0.0.1 port " + port + " ";
       },
       false, true},
      {"401 with a message", json(401, R"({"error":"unauthorized","message":"token expired"})"),
       text(connectStatusFailure(401, "token expired") + kSignInAgain)},
      {"401 with only an error", json(401, R"({"error":"Unauthorized"})"),
       text(connectStatusFailure(401, "Unauthorized") + kSignInAgain)},
      {"401 with an empty body", json(401, ""),
       text(connectStatusFailure(401, std::nullopt) + kSignInAgain)},
      {"404 without a body", json(404, ""), text(connectStatusFailure(404, std::nullopt))},
      {"500 with HTML", html(500, "<html><body>Internal Server Error</body></html>"),
       text(connectStatusFailure(500, std::nullopt))},
      {"500 whose message is no text: the error instead",
       json(500, R"({"error":"internal","message":7,"clientVirtualIp":"10.7.0.12/32"})"),
       text(connectStatusFailure(500, "internal"))},
      {"502 with a message and an error: the message",
       json(502, R"({"error":"bad_gateway","message":"Upstream gateway down"})"),
       text(connectStatusFailure(502, "Upstream gateway down"))},
      {"a final 300 without a Location", json(300, R"({"message":"Pick one"})"),
       text(connectStatusFailure(300, "Pick one"))},
      {"201 whose body does not decode: the report with the fallbacks",
       html(201, "<html>Created</html>"),
       text(kKeyLine + tunnelReport(kFallbackAddress, "in-mum-01", kDefaultGateway, "WIREGUARD")),
       true},
  };
  std::vector<std::unique_ptr<ConnectRun>> runs;
  for (const Row& row : rows) {
    // Case only carries the inputs here; its expected members are not used, as each row has its
    // own expectation.
    Case c{.name = row.name, .args = {"connect"}, .reply = row.reply};
    // Each run has a token, so the 401 rows show what happens when one was sent and refused.
    c.session = sessionFile(R"("stale")");
    c.unreachable = row.unreachable;
    runs.push_back(std::make_unique<ConnectRun>(c));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    ConnectRun& run = *runs[i];
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(run.ok()) << run.service().error() << run.process().spawnError();
    Process& p = run.process();
    // Built after the start, because the closed port's number is known only from the run.
    const std::string head =
        kBanner + announcement("in-mum-01", "WIREGUARD") + row.expected(run.api());
    RunResult r;
    if (row.waits) {
      ASSERT_TRUE(p.readStdoutUntil(kTunnelActive, kLongMs)) << p.stdoutSoFar();
      // Checks that the program has really come to rest in its wait, which the last printed line
      // alone would not prove.
      EXPECT_TRUE(waitUntilWaitingForSignal(p.pid(), 5000)) << "not waiting for a signal";
      p.signal(SIGINT);
      r = p.wait(kLongMs);
      EXPECT_EQ(r.out, head + closingLines("in-mum-01"));
    } else {
      // No signal is ever sent: a program that waited would be killed here.
      r = p.wait(10000);
      if (row.unreachable) {
        ASSERT_TRUE(r.out.starts_with(head)) << r.out;
        // The first line break after the expected text must be the very last character, so the
        // cause fills exactly one line. With no line break, find gives npos and the check fails.
        EXPECT_EQ(r.out.find('\n', head.size()), r.out.size() - 1) << r.out;
      } else {
        EXPECT_EQ(r.out, head);
      }
    }
    EXPECT_FALSE(r.timedOut) << "still running; printed:\n" << r.out;
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    // Denials and failures belong on standard output, so standard error is empty in these rows
    // too.
    EXPECT_EQ(r.err, "");
    if (row.unreachable) {
      EXPECT_TRUE(run.service().requests().empty());
    } else {
      // Exactly one request also means that a failed answer is not followed by another try.
      expectOneRequest(run.service(), kDefaultBody, "Bearer stale");
    }
  }
}

TEST(Connect, EveryWayOfStoppingTheWaitPrintsOneSetOfClosingLines) {
  struct Stop {
    std::string name;
    // Sent in this order, one right after the other.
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
    // Gives delays of 0, 250, 500, 750 and 1000 ms, in the order in which the runs are read below.
    c.reply.delayMs = static_cast<int>(i) * 250;
    runs.push_back(std::make_unique<ConnectRun>(c));
  }
  std::vector<std::optional<std::string>> beforeSignal;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    beforeSignal.push_back(readReportThenSignal(runs[i]->process(), stops[i].signals));
  }
  const std::string shown =
      kBanner + connectUntilWait(kFallbackAddress, "us-nyc-01", kDefaultGateway, "WIREGUARD");
  for (std::size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE(stops[i].name);
    ASSERT_TRUE(runs[i]->ok());
    const RunResult r = runs[i]->process().wait(kLongMs);
    EXPECT_EQ(beforeSignal[i], shown);
    ASSERT_FALSE(r.timedOut);
    // Also holds for the rows with two signals: the second one must not kill the program while it
    // is closing down.
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    // Comparing the whole output catches closing lines printed twice, once for each signal.
    EXPECT_EQ(r.out, shown + closingLines("us-nyc-01"));
    EXPECT_EQ(r.err, "");
  }
}

TEST(Connect, SignalDuringTheRequestEndsTheProcessAtOnce) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    Case c;
    c.args = {"connect"};
    // Longer than the 5000 ms allowed for the end below, so the program cannot pass by simply
    // receiving its answer in time.
    c.reply.delayMs = 8000;  // released early when the service stops
    ConnectRun run(c);
    ASSERT_TRUE(run.ok());
    Process& p = run.process();
    const std::string announced = kBanner + announcement("in-mum-01", "WIREGUARD");
    ASSERT_TRUE(p.readStdoutUntil(announced, kLongMs)) << p.stdoutSoFar();
    // Bounded wait until the request has reached the service.
    for (int i = 0; i < 400 && run.service().requests().empty(); ++i) {
      // At most 400 rounds of 25 ms, which is 10 seconds; the check after the loop fails if the
      // request still has not arrived.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Makes sure the signal comes while the answer is outstanding, not before the request was
    // sent.
    ASSERT_EQ(run.service().requests().size(), 1u);
    p.signal(sig);
    const RunResult r = p.wait(5000);
    ASSERT_FALSE(r.timedOut);
    // Here the signal itself ends the process, unlike during the wait, where it leads to the
    // closing lines and status 0. The exit status is then -1, as there was no normal exit.
    EXPECT_EQ(r.termSignal, sig);
    EXPECT_EQ(r.exitStatus, -1);
    // Nothing may follow the announcement: no report, no failure text and no closing lines.
    EXPECT_EQ(r.out, announced);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace tovran::e2e
