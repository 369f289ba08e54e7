// Redirects, each behaviour once, in one table: which statuses are
// followed and what a followed request keeps (method, body, token), the
// limit of ten, and the redirects that are refused (other schemes, a
// Location that does not parse). Every command makes its call through the
// same path, so each behaviour is shown with the command whose output or
// request makes it visible; the limit and the refusals with all four.
// Each row has services of its own, started when the row runs; a few rows
// run at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

// What one row's program talks to: the service at its API base, another
// service on another port, a server that never answers, and a file that
// holds an answer every command would use.
struct Services {
  FakeService first;
  FakeService other;
  SilentServer silent;
  TempDir files;
  std::string answerFile;

  Services() {
    answerFile = files.file("answer.json");
    std::ofstream(answerFile, std::ios::binary) << kGoodDoc;
  }
  bool ok() const { return first.ok() && other.ok() && silent.ok() && !files.path().empty(); }
  std::string ftpUrl() const { return "ftp://127.0.0.1:" + std::to_string(silent.port()) + "/"; }
};

struct Row {
  std::string name;
  Command command;
  // Scripts the services; the program's API base is first.baseUrl().
  std::function<void(Services&)> script;
  // nullopt: kGoodDoc arrived and is used. Otherwise no response arrived,
  // and the cause begins with this text.
  std::optional<std::string> noResponse;
  // Checks what the services received.
  std::function<void(const Services&)> check;
  // The end of the cause, when no response arrived.
  std::string causeEnd = "";
};

// "METHOD /path" of each request, in arrival order.
std::vector<std::string> requestLines(const FakeService& service) {
  std::vector<std::string> lines;
  for (const RecordedRequest& r : service.requests()) lines.push_back(r.method + " " + r.path);
  return lines;
}

// Runs the rows `atOnce` at a time. Each row's services (a fresh
// `Services`) are started just before its run and stopped once it is
// checked: `start` scripts them and names the job, `check` judges the run.
template <typename Services, typename Row>
void runRowsInTurn(
    const std::vector<Row>& rows, std::size_t atOnce,
    const std::function<Job(const Row&, Services&)>& start,
    const std::function<void(const Row&, const Services&, const Job&, const CommandRun&)>& check) {
  for (std::size_t first = 0; first < rows.size(); first += atOnce) {
    const std::size_t end = std::min(rows.size(), first + atOnce);
    std::vector<std::unique_ptr<Services>> services;
    std::vector<Job> jobs;
    for (std::size_t i = first; i < end; ++i) {
      services.push_back(std::make_unique<Services>());
      ASSERT_TRUE(services.back()->ok()) << rows[i].name;
      jobs.push_back(start(rows[i], *services.back()));
    }
    const std::vector<CommandRun> runs = runAllAtOnce(jobs);
    for (std::size_t i = first; i < end; ++i) {
      check(rows[i], *services[i - first], jobs[i - first], runs[i - first]);
    }
  }
}

Reply redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.redirectTo = std::move(location);
  return r;
}

const Reply kAnswer = jsonReply(200, kGoodDoc);
const std::string kLoginBody = R"({"email":")" + kEmail + R"(","password":")" + kPassword + R"("})";
const std::string kConnectBody = R"({"protocol":"wireguard","serverId":")" + kNode + R"("})";

// /api/servers, then /hop/1 ... /hop/N, each a 302, then /hop/N answers.
void chain(FakeService& s, int redirects) {
  s.route("GET", "/api/servers", redirect(302, "/hop/1"));
  for (int i = 1; i < redirects; ++i) {
    s.route("GET", "/hop/" + std::to_string(i), redirect(302, "/hop/" + std::to_string(i + 1)));
  }
  s.route("GET", "/hop/" + std::to_string(redirects), kAnswer);
}

std::vector<Row> followed() {
  std::vector<Row> rows;
  // A relative and an absolute Location; the first hop sets a cookie,
  // which a client of its own for each call does not keep.
  rows.push_back({"relative then absolute Location, cookie not kept", Command::Servers,
                  [](Services& s) {
                    Reply first = redirect(302, "/hop/1");
                    first.headers = {{"Set-Cookie", "hop=1; Path=/"}};
                    s.first.route("GET", "/api/servers", first);
                    s.first.route("GET", "/hop/1", redirect(302, s.first.url("/hop/2")));
                    s.first.route("GET", "/hop/2", kAnswer);
                  },
                  std::nullopt,
                  [](const Services& s) {
                    EXPECT_EQ(
                        requestLines(s.first),
                        (std::vector<std::string>{"GET /api/servers", "GET /hop/1", "GET /hop/2"}));
                    for (const RecordedRequest& q : s.first.requests()) {
                      EXPECT_EQ(q.header("Cookie"), std::nullopt) << q.path;
                    }
                  }});
  for (const int code : {301, 302, 303, 307, 308}) {
    rows.push_back({"GET through " + std::to_string(code), Command::Servers,
                    [code](Services& s) {
                      s.first.route("GET", "/api/servers", redirect(code, "/moved"));
                      s.first.route("GET", "/moved", kAnswer);
                    },
                    std::nullopt,
                    [](const Services& s) {
                      EXPECT_EQ(requestLines(s.first),
                                (std::vector<std::string>{"GET /api/servers", "GET /moved"}));
                    }});
  }
  // A POST stays a POST with its body only through 307 and 308.
  for (const int code : {301, 302, 303, 307, 308}) {
    const bool keeps = code == 307 || code == 308;
    rows.push_back({"login POST through " + std::to_string(code), Command::Login,
                    [code](Services& s) {
                      s.first.route("POST", "/api/auth/login", redirect(code, "/api/auth/again"));
                      s.first.route("POST", "/api/auth/again", kAnswer);
                      s.first.route("GET", "/api/auth/again", kAnswer);
                    },
                    std::nullopt,
                    [keeps](const Services& s) {
                      const std::vector<RecordedRequest> all = s.first.requests();
                      ASSERT_EQ(all.size(), 2u);
                      EXPECT_EQ(all[0].body, kLoginBody);
                      EXPECT_EQ(all[1].method, keeps ? "POST" : "GET");
                      EXPECT_EQ(all[1].path, "/api/auth/again");
                      EXPECT_EQ(all[1].body, keeps ? kLoginBody : "");
                    }});
  }
  return rows;
}

// The token goes with a redirect to the same origin only (scheme, host
// name and port), for a GET and for a POST alike.
std::vector<Row> token() {
  std::vector<Row> rows;
  struct Target {
    std::string name;
    bool sameOrigin;
    std::function<std::string(const Services&)> location;
  };
  const std::vector<Target> targets = {
      {"a relative Location", true, [](const Services&) { return "/moved/here"; }},
      {"an absolute one on the same origin", true,
       [](const Services& s) { return s.first.url("/moved/here"); }},
      {"the same address, another port", false,
       [](const Services& s) { return s.other.url("/moved/here"); }},
      {"the same port, another host name", false,
       [](const Services& s) {
         return "http://localhost:" + std::to_string(s.first.port()) + "/moved/here";
       }},
  };
  for (const Target& t : targets) {
    for (const Command c : {Command::Status, Command::Connect}) {
      rows.push_back({nameOf(c) + " to " + t.name, c,
                      [t, c](Services& s) {
                        // 307 keeps connect's POST and its body.
                        s.first.route(methodOf(c), "/api" + pathOf(c),
                                      redirect(307, t.location(s)));
                        s.first.route(methodOf(c), "/moved/here", kAnswer);
                        s.other.route(methodOf(c), "/moved/here", kAnswer);
                      },
                      std::nullopt,
                      [t, c](const Services& s) {
                        const auto asked = s.first.requestsTo(methodOf(c), "/api" + pathOf(c));
                        ASSERT_EQ(asked.size(), 1u);
                        EXPECT_EQ(asked[0].header("Authorization"), "Bearer " + kToken);
                        const FakeService& target =
                            t.location(s).starts_with(s.other.origin() + "/") ? s.other : s.first;
                        const auto moved = target.requestsTo(methodOf(c), "/moved/here");
                        ASSERT_EQ(moved.size(), 1u);
                        EXPECT_EQ(moved[0].body, c == Command::Connect ? kConnectBody : "");
                        if (t.sameOrigin) {
                          EXPECT_EQ(moved[0].header("Authorization"), "Bearer " + kToken);
                        } else {
                          EXPECT_EQ(moved[0].header("Authorization"), std::nullopt);
                        }
                      }});
    }
  }
  return rows;
}

std::vector<Row> limited() {
  std::vector<Row> rows;
  rows.push_back({"ten redirects are followed", Command::Servers,
                  [](Services& s) { chain(s.first, 10); }, std::nullopt,
                  [](const Services& s) { EXPECT_EQ(s.first.requests().size(), 11u); }});
  rows.push_back({"an eleventh is not", Command::Servers, [](Services& s) { chain(s.first, 11); },
                  "Maximum (10) redirects followed",
                  [](const Services& s) {
                    EXPECT_EQ(s.first.requests().size(), 11u);
                    EXPECT_TRUE(s.first.requestsTo("GET", "/hop/11").empty());
                  }});
  for (const Command c : kAllCommands) {
    rows.push_back({"a redirect to itself", c,
                    [c](Services& s) {
                      // A 302 turns a POST into a GET: both go round.
                      const Reply loop = redirect(302, s.first.url("/api" + pathOf(c)));
                      s.first.route("GET", "/api" + pathOf(c), loop);
                      s.first.route("POST", "/api" + pathOf(c), loop);
                    },
                    "Maximum (10) redirects followed",
                    [](const Services& s) {
                      // The first request and ten redirects followed.
                      EXPECT_EQ(s.first.requests().size(), 11u);
                    }});
  }
  return rows;
}

// Only http and https are followed; a Location that does not parse fails
// the call as the request's own (its URL parsed). Login, whose redirects
// keep to its origin, refuses the other schemes for that reason first.
std::vector<Row> refused() {
  std::vector<Row> rows;
  for (const Command c : kAllCommands) {
    const bool login = c == Command::Login;
    for (const int code : {302, 307}) {
      rows.push_back({"to a file:// URL with " + std::to_string(code), c,
                      [c, code](Services& s) {
                        s.first.route(methodOf(c), "/api" + pathOf(c),
                                      redirect(code, "file://" + s.answerFile));
                      },
                      login ? "redirect to file:///" : "Protocol \"file\" not supported",
                      [](const Services& s) { EXPECT_EQ(s.first.requests().size(), 1u); },
                      login ? "/answer.json refused: it leaves the origin" : ""});
    }
    rows.push_back({"to an ftp:// URL", c,
                    [c](Services& s) {
                      s.first.route(methodOf(c), "/api" + pathOf(c), redirect(302, s.ftpUrl()));
                    },
                    login ? "redirect to ftp://127.0.0.1:" : "Protocol \"ftp\" not supported",
                    [](const Services& s) { EXPECT_EQ(s.silent.connections(), 0u); },
                    login ? "/ refused: it leaves the origin" : ""});
    rows.push_back({"to a URL that does not parse", c,
                    [c](Services& s) {
                      s.first.route(methodOf(c), "/api" + pathOf(c), redirect(302, "http://[bad/"));
                    },
                    "", [](const Services& s) { EXPECT_EQ(s.first.requests().size(), 1u); }});
  }
  return rows;
}

TEST(Redirects, EachBehaviourOnce) {
  std::vector<Row> rows;
  for (auto part : {followed, token, limited, refused}) {
    for (Row& r : part()) rows.push_back(std::move(r));
  }
  // A few at a time: each row starts three servers of its own.
  runRowsInTurn<Services, Row>(
      rows, 8,
      [](const Row& row, Services& s) {
        row.script(s);
        return Job{row.command, s.first.baseUrl()};
      },
      [](const Row& row, const Services& s, const Job& job, const CommandRun& r) {
        const std::string& api = job.api;
        SCOPED_TRACE(row.name + " / " + nameOf(row.command));
        expectHealthyEnd(row.name, row.command, r.timed);
        if (row.noResponse) {
          expectNoResponse(row.command, api, r.timed, *row.noResponse);
          EXPECT_TRUE(r.timed.result.out.ends_with(row.causeEnd + "\n")) << r.timed.result.out;
          // Nothing of the file shows.
          EXPECT_EQ(r.timed.result.out.find("big"), std::string::npos);
        } else {
          EXPECT_EQ(r.timed.result.out, goodAnswer(row.command, api, r.home));
        }
        row.check(s);
      });
}

// ---------------------------------------------------------------- HTTPS and login

// What a row of the table below talks to: an HTTPS service at the API
// base, a second one on another port, and a plain HTTP service. The
// program trusts both certificates (SSL_CERT_FILE names a bundle of the
// two). Every service answers kGoodDoc at /moved/here.
struct SecureServices {
  FakeService secure{FakeService::Transport::Https};
  FakeService secureOther{FakeService::Transport::Https};
  FakeService plain;
  TempDir files;
  std::string bundle;

  SecureServices() {
    bundle = files.file("bundle.pem");
    std::string pems;
    for (const FakeService* s : {&secure, &secureOther}) {
      pems += readFile(s->certificatePath()).value_or("");
    }
    writeFile(bundle, pems);
    for (FakeService* s : {&secure, &secureOther, &plain}) {
      s->route("GET", "/moved/here", kAnswer);
      s->route("POST", "/moved/here", kAnswer);
    }
  }
  bool ok() const { return secure.ok() && secureOther.ok() && plain.ok() && !files.path().empty(); }
  std::size_t requestCount() const {
    return secure.requests().size() + secureOther.requests().size() + plain.requests().size();
  }
};

enum class Target { Secure, SecureOther, Plain };

struct SecureRow {
  std::string name;
  Command command;
  int code;
  // The API base is on `plain` (http) rather than on `secure`.
  bool plainBase;
  Target target;
  // The Location: a path on the API base's own origin, or an absolute URL
  // on the target.
  std::function<std::string(const SecureServices&)> location;
  // Empty: followed, kGoodDoc used. Otherwise why the redirect is refused.
  std::string refusal;
};

const FakeService& serviceOf(const SecureServices& s, Target t) {
  return t == Target::Secure ? s.secure : t == Target::SecureOther ? s.secureOther : s.plain;
}

std::vector<SecureRow> secureRows() {
  const auto on = [](Target t, std::string host) {
    return [t, host](const SecureServices& s) {
      const FakeService& service = serviceOf(s, t);
      const std::string scheme = t == Target::Plain ? "http" : "https";
      return scheme + "://" + host + ":" + std::to_string(service.port()) + "/moved/here";
    };
  };
  const auto samePath = [](const SecureServices&) { return std::string("/moved/here"); };
  std::vector<SecureRow> rows;
  for (const int code : {307, 308}) {
    // No downgrade, for every operation.
    for (const Command c : kAllCommands) {
      rows.push_back({"https to http", c, code, false, Target::Plain,
                      on(Target::Plain, "127.0.0.1"), "it leaves HTTPS"});
    }
    // The password keeps to its origin.
    rows.push_back({"https to another port", Command::Login, code, false, Target::SecureOther,
                    on(Target::SecureOther, "127.0.0.1"), "it leaves the origin"});
    rows.push_back({"https to another host name", Command::Login, code, false, Target::Secure,
                    on(Target::Secure, "localhost"), "it leaves the origin"});
    rows.push_back({"http to https on another port", Command::Login, code, true,
                    Target::SecureOther, on(Target::SecureOther, "127.0.0.1"),
                    "it leaves the origin"});
    rows.push_back({"http to another host name", Command::Login, code, true, Target::Plain,
                    on(Target::Plain, "localhost"), "it leaves the origin"});
    rows.push_back(
        {"https on its own origin", Command::Login, code, false, Target::Secure, samePath, ""});
    // Other operations still follow https across origins, without the token.
    rows.push_back({"https to another port", Command::Status, code, false, Target::SecureOther,
                    on(Target::SecureOther, "127.0.0.1"), ""});
    rows.push_back({"https to another host name", Command::Status, code, false, Target::Secure,
                    on(Target::Secure, "localhost"), ""});
    rows.push_back(
        {"https on its own origin", Command::Status, code, false, Target::Secure, samePath, ""});
  }
  return rows;
}

// From an https API base no redirect leads anywhere but https, and login
// follows one only on its own scheme, host and port; a refused redirect
// fails the call before anything reaches the new URL.
TEST(Redirects, FromHttpsOnlyToHttpsAndLoginOnlyOnItsOrigin) {
  runRowsInTurn<SecureServices, SecureRow>(
      secureRows(), 8,
      [](const SecureRow& row, SecureServices& s) {
        FakeService& base = row.plainBase ? s.plain : s.secure;
        base.route(methodOf(row.command), "/api" + pathOf(row.command),
                   redirect(row.code, row.location(s)));
        return Job{row.command, base.baseUrl(), nullptr, {{"SSL_CERT_FILE", s.bundle}}};
      },
      [](const SecureRow& row, const SecureServices& s, const Job& job, const CommandRun& r) {
        const std::string& api = job.api;
        SCOPED_TRACE(row.name + " with " + std::to_string(row.code) + " / " + nameOf(row.command));
        expectHealthyEnd(row.name, row.command, r.timed);
        if (!row.refusal.empty()) {
          const std::string cause = "redirect to " + row.location(s) + " refused: " + row.refusal;
          expectNoResponse(row.command, api, r.timed, cause);
          if (row.command != Command::Servers) {
            EXPECT_TRUE(r.timed.result.out.ends_with(cause + "\n")) << r.timed.result.out;
          }
          // Only the first request was sent: nothing reached the new URL.
          EXPECT_EQ(s.requestCount(), 1u);
          return;
        }
        EXPECT_EQ(r.timed.result.out, goodAnswer(row.command, api, r.home));
        const auto moved =
            serviceOf(s, row.target).requestsTo(methodOf(row.command), "/moved/here");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].body, row.command == Command::Login ? kLoginBody : "");
        const bool sameOrigin =
            row.target == Target::Secure && !row.location(s).starts_with("https:");
        if (row.command == Command::Status && sameOrigin) {
          EXPECT_EQ(moved[0].header("Authorization"), "Bearer " + kToken);
        } else {
          EXPECT_EQ(moved[0].header("Authorization"), std::nullopt);
        }
      });
}

}  // namespace
}  // namespace tovran::e2e
