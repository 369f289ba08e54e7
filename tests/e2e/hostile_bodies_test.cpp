// Answers whose bodies are broken or out to harm the program: bodies that
// do not decode, nesting a million deep, bodies past the 64 MiB cap,
// compression bombs, integers past 64 bits, bytes that are not UTF-8. None
// may crash the program, hold it past its run limit, make its memory grow
// with the input, or make it show anything but what the command prints for
// a call that failed or an answer that does not decode. Limits: see
// command_runner.hpp.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/servers.hpp"
#include "expected/status.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "raw_server.hpp"
#include "test_files.hpp"

namespace tovran::e2e {
namespace {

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
  std::vector<std::string> apis, names;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const std::string base = "/body" + std::to_string(i);
    routeAll(service, jsonReply(200, bodies[i].bytes), base);
    apis.push_back(service.url(base));
    names.push_back(bodies[i].name);
  }
  runEveryCommandAgainst(
      apis, names, [&](std::size_t which, const CommandRun& r, const std::string& api) {
        EXPECT_EQ(r.timed.result.out, failedAnswer(r.command, api, bodies[which].bytes));
      });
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

// A body is read up to 64 MiB: one of exactly that size is used whole;
// past it the read stops and the call fails, naming the limit, even where
// what was read would decode (a document valid at 100 MB, or at the cap
// plus one byte). Nothing of the body is shown. The body is generated
// while it is sent; the program's memory does not grow with it (checked
// in the build without sanitizers, see command_runner.hpp).
TEST(HostileService, BodiesPastTheCapFailTheCallAndMemoryStaysBounded) {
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
  // Each run keeps a processor busy: two at a time.
  const std::vector<CommandRun> runs = runAllAtOnce(jobs, 2);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& k = *caseOf[i];
    const CommandRun& r = runs[i];
    SCOPED_TRACE(k.name + " / " + nameOf(r.command));
    expectHealthyEnd(k.name, r.command, r.timed);
    if (k.usable) {
      const std::string expected = goodAnswer(r.command, jobs[i].api, r.home);
      EXPECT_TRUE(r.timed.result.out == expected)
          << "output of " << r.timed.result.out.size() << " bytes differs from the expected "
          << expected.size() << "; it begins: " << r.timed.result.out.substr(0, 400);
    } else {
      expectNoResponse(r.command, jobs[i].api, r.timed, kCapCause);
    }
  }
}

// A gzip stream that would inflate to 8 GiB, a few megabytes on the wire
// and compressed while it is sent: the program inflates up to the cap,
// stops, and the call fails naming the limit, whether what was inflated
// by then would decode (a valid answer followed by white space) or not
// (zeros).
TEST(HostileService, CompressionBombsStopAtTheCapAndFailTheCall) {
  const std::uint64_t kMiBs = 8192;  // 8 GiB inflated
  struct Case {
    std::string name;
    std::string prefix;
    char fill;
  };
  const std::vector<Case> cases = {
      {"gzip of 8 GiB of zeros", "", '\0'},
      {"gzip of an answer and 8 GiB of spaces", kGoodDoc, ' '},
  };
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<std::string> apis, names;
  for (const Case& k : cases) {
    servers.push_back(std::make_unique<RawServer>(
        [&k](RawServer::Connection& c) { sendGzipStream(c, k.prefix, k.fill, kMiBs); }));
    ASSERT_TRUE(servers.back()->ok());
    apis.push_back(servers.back()->url());
    names.push_back(k.name);
  }
  runEveryCommandAgainst(apis, names,
                         [&](std::size_t, const CommandRun& r, const std::string& api) {
                           expectNoResponse(r.command, api, r.timed, kCapCause);
                         });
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
      return serversOutputWithRows(api, serviceRows({{"n-1", "", "", "", "h", ping, load}}));
    };
  };
  auto report = [](std::string maxDevices, std::string remaining, std::string active,
                   std::string speed) {
    return [=](const std::string& api) {
      return kBanner + statusQuery(api) +
             statusReport({"N", "n@example.com", "P", "PRO", kActiveLabel, "x", remaining,
                           maxDevices, active, speed},
                          false);
    };
  };
  auto connectShows = [](const std::string&) {
    return kBanner + connectUntilWait("10.1.2.3/32", kNode, "gw.example.test", "WIREGUARD") +
           closingLines(kNode);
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
         return serversOutputWithRows(
             api, serviceRows(
                      {{"n" + R + "1", R + R, "C" + R + "(", R + R, "h" + R + R + "st", "1", "2"},
                       {R + "x", "", R, "ok\xF0\x9F\x98\x80", "h2", "0", "0"}}));
       }},
      {"profile", Command::Status, 200,
       "{\"user\":{\"name\":\"A\xff\",\"email\":\"e\xfe@x\",\"plan\":\"p\xc3\","
       "\"plan_expires_at\":\"2030\xe2\x82\",\"effective_status\":\"act\xffive\","
       "\"role\":\"\xff\",\"plan_status\":\"\xff\",\"id\":\"\xff\","
       "\"plan_details\":{\"name\":\"P\xed\xa0\x80\",\"speed_mbps\":1}}}",
       [&](const std::string&) {
         return kBanner + statusQuery(api) +
                statusReport(
                    {"A" + R, "e" + R + "@x", "P" + R + R + R, "P" + R,
                     kInactiveMark + "ACT" + R + "IVE", "2030" + R + R, "0", "0", "0", "1"},
                    true);
       }},
      {"login answer", Command::Login, 200,
       "{\"user\":{\"name\":\"N\xffme\",\"plan\":\"p\xfero\",\"id\":\"\xff\",\"role\":\"\xff\"},"
       "\"tokens\":{\"accessToken\":\"t\xff\"}}",
       [&](const std::string& home) {
         return kBanner + authenticating(api) +
                loginSuccessLines("N" + R + "me", kEmail, "P" + R + "RO", sessionPath(home));
       }},
      {"login refusal", Command::Login, 401, "{\"error\":\"no\xff\\ud800\"}",
       [&](const std::string&) {
         return kBanner + authenticating(api) + kAuthFailed + "no" + R + R + "\n";
       }},
      {"tunnel session", Command::Connect, 200,
       "{\"clientVirtualIp\":\"10.\xff.0.1\",\"assignedServer\":\"gw\xc0\","
       "\"sessionId\":\"\xff\",\"status\":\"\xff\",\"message\":\"\xff\"}",
       [&](const std::string&) {
         return kBanner + connectUntilWait("10." + R + ".0.1", kNode, "gw" + R, "WIREGUARD") +
                closingLines(kNode);
       }},
      {"refusal message", Command::Connect, 403, "{\"message\":\"m\xffsg\\udfff\"}",
       [&](const std::string&) {
         return kBanner + announcement(kNode, "WIREGUARD") + denial("m" + R + "sg" + R);
       }},
      {"failure message", Command::Connect, 500, "{\"message\":\"m\xffsg\\udfff\"}",
       [&](const std::string&) {
         return kBanner + announcement(kNode, "WIREGUARD") +
                connectStatusFailure(500, "m" + R + "sg" + R);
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
      const std::string text = readFile(sessionPath(sandbox.home())).value_or("");
      EXPECT_NE(text.find("\"accessToken\": \"t" + R + "\""), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace tovran::e2e
