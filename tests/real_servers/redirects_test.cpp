// Redirects as nginx's `return` rules send them: each code on the same
// origin, to another origin (another port) and from https to http, and a
// chain that goes http -> https -> http. Where curl is the reference (the
// requests a followed redirect makes: method, body, Authorization) the
// program's requests in nginx's log are curl's; where the program is
// deliberately safer than curl (login keeps to its origin, nothing leaves
// https) the row's name says so and the log shows curl went on. Whatever
// the row, the password reaches no origin but the login's own, and the
// token none but the call's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "lab.hpp"

namespace tovran::real {
namespace {

using e2e::kAllCommands;
using e2e::nameOf;
using e2e::pathOf;

enum class Outcome {
  // The demo service's answer arrives and is used.
  Answer,
  // An answer arrives that the command cannot use (a 404 for a POST turned
  // into a GET, a 401 for a call whose token stayed behind).
  Unusable,
  // The program stops at a redirect: `refusedAt` names the hop.
  Refused,
};

struct Row {
  std::string name;
  Command command;
  std::string api;
  int originPort;
  // The URIs of the chain, in order, under the API base's path.
  std::vector<std::string> hops;
  Outcome outcome;
  // For Unusable: the status of the last answer.
  int status = 0;
  // For Refused: the index in `hops` of the refused redirect's target, its
  // URL and the reason.
  std::size_t refusedAt = 0;
  std::string refusedUrl = "";
  std::string reason = "";
};

struct Hop {
  int port;
  std::string method, uri, authorization, body;
  bool operator==(const Hop&) const = default;
};

std::vector<Hop> hopsOf(const std::vector<LoggedRequest>& requests) {
  std::vector<Hop> out;
  for (const LoggedRequest& r : requests) {
    out.push_back({r.port, r.method, r.uri, r.authorization, r.body});
  }
  return out;
}

std::string print(const std::vector<Hop>& hops) {
  std::string s;
  for (const Hop& h : hops) {
    s += "\n  " + std::to_string(h.port) + " " + h.method + " " + h.uri + " [" + h.authorization +
         "] " + h.body;
  }
  return s;
}

// How the output of an answer the command cannot use begins: `status`
// is what the demo service answered (404 for a POST turned into a GET, 401
// without the token).
std::string unusableAnswer(Command c, const std::string& api, int status) {
  switch (c) {
    case Command::Login:
      return e2e::kBanner + e2e::authenticating(api) + e2e::kAuthFailed;
    case Command::Connect:
      return e2e::kBanner + e2e::announcement(e2e::kNode, "WIREGUARD") +
             e2e::connectStatusFailure(status, std::nullopt);
    default:
      return e2e::failedAnswer(c, api, "");
  }
}

std::vector<Row> rows(const Lab& lab) {
  const NginxPorts& p = lab.nginx().ports();
  const std::string plain = "http://127.0.0.1:" + std::to_string(p.plain);
  const std::string other = "http://127.0.0.1:" + std::to_string(p.other);
  const std::string secure = "https://127.0.0.1:" + std::to_string(p.tls13);
  std::vector<Row> out;
  for (const int code : {301, 302, 303, 307, 308}) {
    const std::string n = std::to_string(code);
    // A POST stays a POST only through 307 and 308.
    const auto postKept = [code](Command c) {
      return c == Command::Servers || c == Command::Status || code == 307 || code == 308;
    };
    for (const Command c : kAllCommands) {
      const std::string path = pathOf(c);
      out.push_back({n + " on the same origin",
                     c,
                     plain + "/same/" + n + "/api",
                     p.plain,
                     {"/same/" + n + "/api" + path, "/landed/same-" + n + "/api" + path},
                     postKept(c) ? Outcome::Answer : Outcome::Unusable,
                     404});
      const std::vector<std::string> toOther = {"/other/" + n + "/api" + path,
                                                "/landed/other-" + n + "/api" + path};
      if (c == Command::Login) {
        out.push_back({n + " to another origin: login keeps to its own, where curl follows", c,
                       plain + "/other/" + n + "/api", p.plain, toOther, Outcome::Refused, 0, 1,
                       other + toOther[1], "it leaves the origin"});
      } else {
        // The server list needs no token; the others' stays behind.
        out.push_back({n + " to another origin, without the token", c,
                       plain + "/other/" + n + "/api", p.plain, toOther,
                       c == Command::Servers ? Outcome::Answer : Outcome::Unusable,
                       postKept(c) ? 401 : 404});
      }
      const std::vector<std::string> toHttp = {"/tohttp/" + n + "/api" + path,
                                               "/landed/tohttp-" + n + "/api" + path};
      out.push_back({n + " from https to http: refused, where curl follows", c,
                     secure + "/tohttp/" + n + "/api", p.tls13, toHttp, Outcome::Refused, 0, 1,
                     plain + toHttp[1], "it leaves HTTPS"});
    }
  }
  for (const Command c : kAllCommands) {
    const std::string path = pathOf(c);
    const std::vector<std::string> chain = {"/up/api" + path, "/down/api" + path,
                                            "/landed/down/api" + path};
    if (c == Command::Login) {
      out.push_back({"http to https to http: login stops at the first hop, where curl follows", c,
                     plain + "/up/api", p.plain, chain, Outcome::Refused, 0, 1, secure + chain[1],
                     "it leaves the origin"});
    } else {
      out.push_back({"http to https to http: the second hop leaves HTTPS, where curl follows", c,
                     plain + "/up/api", p.plain, chain, Outcome::Refused, 0, 2, plain + chain[2],
                     "it leaves HTTPS"});
    }
  }
  return out;
}

// What the program printed and what nginx saw of it and of curl.
void checkRow(const Lab& lab, const Row& row, const ProgramRun& run) {
  expectCleanEnd(run);
  const std::set<std::string> uris(row.hops.begin(), row.hops.end());
  const std::size_t programHops = row.outcome == Outcome::Refused ? row.refusedAt : row.hops.size();
  const std::vector<LoggedRequest> all =
      lab.nginx().requestsWhere([&uris](const LoggedRequest& r) { return uris.contains(r.uri); },
                                programHops + row.hops.size());
  const std::vector<Hop> program = hopsOf(fromProgram(all));
  const std::vector<Hop> curl = hopsOf(fromCurl(all));
  // curl followed every hop, whatever the program did.
  ASSERT_EQ(curl.size(), row.hops.size()) << print(curl);

  switch (row.outcome) {
    case Outcome::Answer:
      EXPECT_EQ(run.out(), demoAnswer(row.command, row.api, run.sandbox->home()));
      EXPECT_EQ(program, curl) << print(program) << "\ncurl:" << print(curl);
      break;
    case Outcome::Unusable:
      EXPECT_TRUE(run.out().starts_with(unusableAnswer(row.command, row.api, row.status)))
          << run.out();
      EXPECT_EQ(program, curl) << print(program) << "\ncurl:" << print(curl);
      break;
    case Outcome::Refused:
      e2e::expectNoResponse(row.command, row.api, run.timed,
                            "redirect to " + row.refusedUrl + " refused: " + row.reason);
      ASSERT_EQ(program.size(), programHops) << print(program);
      // Up to the refusal the program asked what curl asked.
      EXPECT_TRUE(std::equal(program.begin(), program.end(), curl.begin()))
          << print(program) << "\ncurl:" << print(curl);
      break;
  }
  // The password and the token keep to their origin.
  for (const Hop& hop : program) {
    if (hop.port != row.originPort) {
      EXPECT_EQ(hop.authorization, "") << hop.uri;
      EXPECT_EQ(hop.body.find("password"), std::string::npos) << hop.uri;
    }
  }
  EXPECT_EQ(run.out().find(kDemoToken), std::string::npos);
}

TEST(RealRedirects, FollowedAsCurlDoesOrRefusedWhereItIsSafer) {
  const Lab lab;
  ASSERT_EQ(lab.error(), "");
  const std::vector<Row> table = rows(lab);
  std::vector<ProgramCase> cases;
  for (const Row& row : table) {
    cases.push_back({row.command, row.api, {{"SSL_CERT_FILE", lab.certificates().authority()}}});
  }
  const std::vector<ProgramRun> runs = runPrograms(cases);
  runCurls(cases);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name + " / " + nameOf(table[i].command));
    checkRow(lab, table[i], runs[i]);
  }
}

}  // namespace
}  // namespace tovran::real
