// The server list as a user meets it: `servers` (and `fleet`) against a
// fake account service, against a port where nothing listens, and against
// answers that hold no usable list. Whole standard output is compared byte
// for byte; the request the service received is checked as well.
#include "expected/servers.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.hpp"
#include "expected/common.hpp"
#include "fake_service.hpp"
#include "harness.hpp"
#include "run_conditions.hpp"

namespace tovran::e2e {

namespace {

// Two regional indicators, F and R, of four bytes each. The flag is therefore 8 bytes but 2 code
// points, and the column checks below depend on that difference.
const std::string kFlagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";

// One element of "servers" with every member the program reads.
std::string server(const std::string& id, const std::string& flag, const std::string& country,
                   const std::string& city, const std::string& host, const std::string& ping,
                   const std::string& load) {
  // The text arguments go between quotes exactly as given, so a caller has to pass them already
  // escaped for JSON. `ping` and `load` go in without quotes: "12" becomes a number, while
  // "\"12\"", "12.5" or "true" put a value of another kind in the same place. That is how the
  // cases with a wrong latency or load are made.
  return R"({"id":")" + id + R"(","country":")" + country + R"(","city":")" + city +
         R"(","flag":")" + flag + R"(","host":")" + host +
         R"(","endpoint":"198.51.100.1:51820","base_ping_ms":)" + ping + R"(,"current_load":)" +
         load + R"(,"status":"online"})";
}
// `elements` is the inside of the array, with the commas between elements supplied by the caller.
// Nothing is checked, so broken elements reach the program as they are.
std::string list(const std::string& elements) {
  return R"({"servers":[)" + elements + "]}";
}

// Tests set the answer with `service_.route` first and then call `servers()`, which makes one run
// of the program. The expected text is built from the same base address, because the query line in
// the output repeats it.
class ServerList : public E2eTest {
 protected:
  // `servers` with the fake service as API base.
  RunResult servers() const { return runClean({"--api", api(), "servers"}); }
};

// ------------------------------------------------------------ no response

TEST_F(ServerList, UnreachableServiceGivesTheWarningAndTheBuiltInTable) {
  // An address that refuses connections, so that the call ends without any response. The fixture's
  // own fake service would answer, which is the other branch of the program's output.
  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  // `apiBase` is kept apart from `args` and `env` because the program shows the address after
  // trimming it: a trailing "/" in the environment variable is gone from the query line, and "/"
  // alone is shown as nothing at all.
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string apiBase;  // as the query line shows it
  };
  // Three ways to get no response, all with the same output: a refused connection, an empty base
  // and a URL that cannot be parsed. The command is also given as its alias and in mixed letter
  // case, and the address once through the environment.
  const std::vector<Case> cases = {
      {{"--api", closed.url(), "servers"}, {}, closed.url()},
      {{"--api", closed.url(), "fleet"}, {}, closed.url()},
      {{"--api", closed.url(), "SeRvErS"}, {}, closed.url()},
      {{"fleet"}, {{"TOVRANE_API_URL", closed.url() + "/"}}, closed.url()},
      // "/" alone leaves an empty API base: "/servers" is no URL to call.
      {{"--api", "/", "servers"}, {}, ""},
      // A space in the host: the URL does not parse.
      {{"--api", "http://127.0.0.1 x/api", "servers"}, {}, "http://127.0.0.1 x/api"},
  };
  for (const Case& c : cases) {
    // The command is the last argument in every case, so `back()` names it; the brackets keep an
    // empty base visible in a failure message.
    SCOPED_TRACE(c.args.back() + " with API base [" + c.apiBase + "]");
    const RunResult r = runClean(c.args, c.env);
    EXPECT_EQ(r.out, serversOutputWithoutResponse(c.apiBase));
  }
  // None of the cases names the fixture's service, so a request recorded there would mean that a
  // run called an address it was not given.
  EXPECT_TRUE(service_.requests().empty());
}

// The ID column takes 13 places and the location 28 plus a space, so a host begins at column 13 +
// 28 + 1 = 42, counted from 0. The location of row six has 29 code points and is not cut, which
// gives 13 + 29 + 1 = 43.
TEST_F(ServerList, OfflineRowSixPushesItsHostOneColumnRight) {
  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  const RunResult r = runClean({"--api", closed.url(), "servers"});
  // The code-point column at which each row's gateway host begins.
  std::vector<std::size_t> hostColumns;
  std::size_t lineStart = 0;
  // Goes through the output line by line. A last line without a newline gives npos: `substr` then
  // takes what is left, and `lineStart` is set to the end, because npos + 1 would wrap to 0 and
  // start the loop over.
  while (lineStart < r.out.size()) {
    const std::size_t lineEnd = r.out.find('\n', lineStart);
    const std::string line = r.out.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd == std::string::npos ? r.out.size() : lineEnd + 1;
    // npos marks a line that begins with no built-in ID, such as the banner, the headings or the
    // dashes; those are skipped below.
    std::size_t hostStart = std::string::npos;
    for (const BuiltInNode& n : kBuiltInNodes) {
      // The spaces around the gateway make it match only as a whole column, and the + 1 steps over
      // the leading one. If the ID is there but the gateway is not, npos + 1 wraps to 0, so the
      // row is recorded with column 0 and the comparison at the end fails instead of losing the
      // row.
      if (line.starts_with(n.id)) hostStart = line.find(" " + n.gateway + " ") + 1;
    }
    if (hostStart == std::string::npos) continue;
    std::size_t column = 0;
    for (std::size_t i = 0; i < hostStart; ++i) {
      // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted. In the first row
      // the host begins at byte 50: the flag has 6 such bytes and the dash 2, which leaves column
      // 42.
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    }
    hostColumns.push_back(column);
  }
  // Comparing the whole vector also checks that there are exactly six rows and that the wide one
  // is the last.
  EXPECT_EQ(hostColumns, (std::vector<std::size_t>{42, 42, 42, 42, 42, 43}));
}

// ------------------------------------------------------------ no usable list

TEST_F(ServerList, AnswerWithoutAUsableListGivesTheBuiltInTableAlone) {
  // A good element for the cases where the fault lies elsewhere in the body. They show that one
  // misfit discards the whole answer, including rows that could have been shown.
  const std::string valid = server("x-01", kFlagFr, "France", "Paris", "h", "1", "2");
  // `contentType` comes last with a default, so that only the HTML cases have to name it.
  struct Case {
    std::string what;
    int status;
    std::string body;
    std::string contentType = "application/json";
  };
  // Numbers are judged by how they are written as well as by value: 12.0 and 1e2 are whole, yet
  // refused like 12.5. The two range cases lie one step outside a signed 64-bit integer, whose
  // ends are 9223372036854775807 and -9223372036854775808; the ends themselves are accepted in
  // ServiceTableRows. A missing, null or empty list ends the same way as a malformed body.
  const std::vector<Case> cases = {
      {"empty object", 200, "{}"},
      {"null", 200, "null"},
      {"servers null", 200, R"({"servers":null,"count":3})"},
      {"servers empty", 200, R"({"servers":[],"count":0})"},
      {"empty body", 200, ""},
      {"HTML", 200, "<html><body>Maintenance</body></html>", "text/html"},
      {"HTML with 503", 503, "<html><body>Bad gateway</body></html>", "text/html"},
      {"latency as text", 200, list(server("x", "", "", "", "", "\"12\"", "1"))},
      {"latency with a fraction", 200, list(server("x", "", "", "", "", "12.5", "1"))},
      {"latency with a zero fraction", 200, list(server("x", "", "", "", "", "12.0", "1"))},
      {"latency with an exponent", 200, list(server("x", "", "", "", "", "1e2", "1"))},
      {"latency 2^63", 200, list(server("x", "", "", "", "", "9223372036854775808", "1"))},
      {"load below -2^63", 200, list(server("x", "", "", "", "", "1", "-9223372036854775809"))},
      {"load as boolean", 200, list(server("x", "", "", "", "", "1", "true"))},
      {"id as number", 200, R"({"servers":[{"id":7}]})"},
      {"flag as number", 200, R"({"servers":[{"id":"x","flag":1}]})"},
      // Fields that are never shown still have to fit.
      {"endpoint as number", 200, R"({"servers":[{"id":"x","endpoint":51820}]})"},
      {"status as object", 200, R"({"servers":[{"id":"x","status":{}}]})"},
      {"count as text after a good list", 200, R"({"servers":[)" + valid + R"(],"count":"1"})"},
      {"count with a fraction", 200, R"({"count":1.5,"servers":[)" + valid + "]}"},
      {"servers as object", 200, R"({"servers":{"id":"x"}})"},
      {"servers as text", 200, R"({"servers":"in-mum-01"})"},
      {"element as text", 200, R"({"servers":["in-mum-01"]})"},
      {"element as list", 200, R"({"servers":[[1]]})"},
      {"top-level list", 200, "[" + valid + "]"},
      {"top-level text", 200, "\"servers\""},
      {"top-level number", 200, "42"},
      {"unclosed", 200, R"({"servers":[)" + valid},
      {"trailing text", 200, list(valid) + " x"},
      {"two values", 200, list(valid) + list(valid)},
      {"byte-order mark", 200, "\xEF\xBB\xBF" + list(valid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the count below would include the requests of earlier cases.
    service_.clearRequests();
    service_.route("GET", "/api/servers",
                   {.status = c.status, .body = c.body, .contentType = c.contentType});
    const RunResult r = servers();
    EXPECT_EQ(r.out, serversOutputWithoutList(service_.baseUrl()));
    // One request exactly: the service was reached, and an unusable answer does not make the
    // program ask again.
    EXPECT_EQ(service_.requestsTo("GET", "/api/servers").size(), 1u);
  }
}

// ------------------------------------------------------------ service table

TEST_F(ServerList, AnyStatusWithAListGivesTheServiceTable) {
  // The body decides, not the status: a list sent with 404 or 500 is shown like one sent with 200.
  for (const int status : {200, 201, 404, 500}) {
    SCOPED_TRACE(status);
    service_.route("GET", "/api/servers", {.status = status, .body = twoServersBody()});
    const RunResult r = servers();
    EXPECT_EQ(r.out, twoServersOutput(service_.baseUrl()));
  }
}

// Each row is the ID padded to 12 code points, the flag, "country - city" padded to 22 and the
// host padded to 26, with a space after each. Latency and load follow unpadded, with five spaces
// between them. A value that is too long is printed whole and shifts the rest of its row.
TEST_F(ServerList, ServiceTableRows) {
  // `rows` holds only the lines between the dashes and the hint; `serversOutputWithRows` adds the
  // rest.
  struct Case {
    std::string what;
    std::string body;
    std::string rows;
    std::string contentType = "application/json";
  };
  // Overlong values move what follows by their excess: an ID of 15 code points by 15 - 12 = 3,
  // "Côte d'Ivoire - Abidjan" with 23 by one. The globe replaces only an empty or missing flag,
  // not one made of spaces. Members that are null or absent count as empty text or 0. Some
  // literals are split after a \x escape, as in "a\xFF" "b", because the b is a hex digit and
  // would otherwise be read as part of the escape.
  const std::vector<Case> cases = {
      {"empty flag: the globe stands in",
       list(server("x-01", "", "Nowhere", "Town", "x.example.test", "1", "2")),
       "x-01         " + kGlobe +
           " Nowhere - Town         x.example.test             1 ms     2%\n"},
      {"flag of spaces printed as it is",
       list(server("x-02", "  ", "Nowhere", "Town", "x.example.test", "1", "2")),
       "x-02            Nowhere - Town         x.example.test             1 ms     2%\n"},
      {"empty country and city; one half empty",
       list(server("x-03", kFlagFr, "", "", "x.example.test", "1", "2") + "," +
            server("x-04", kFlagFr, "France", "", "x.example.test", "1", "2") + "," +
            server("x-05", kFlagFr, "", "Paris", "x.example.test", "1", "2")),
       "x-03         " + kFlagFr +
           "  -                     x.example.test             1 ms     2%\n" + "x-04         " +
           kFlagFr + " France -               x.example.test             1 ms     2%\n" +
           "x-05         " + kFlagFr +
           "  - Paris               x.example.test             1 ms     2%\n"},
      {"null element, empty object, all members null",
       R"({"servers":[null,{},{"id":null,"country":null,"city":null,"flag":null,"host":null,)"
       R"("endpoint":null,"base_ping_ms":null,"current_load":null,"status":null}]})",
       "             " + kGlobe +
           "  -                                                0 ms     0%\n" + "             " +
           kGlobe + "  -                                                0 ms     0%\n" +
           "             " + kGlobe +
           "  -                                                0 ms     0%\n"},
      {"count that disagrees with the list",
       R"({"count":7,"servers":[)" + server("a", kFlagFr, "F", "P", "h", "1", "2") + "," +
           server("b", kFlagFr, "F", "P", "h", "3", "4") + "]}",
       "a            " + kFlagFr +
           " F - P                  h                          1 ms     2%\n" + "b            " +
           kFlagFr + " F - P                  h                          3 ms     4%\n"},
      {"15-code-point ID pushes the row three places",
       list(server("abcdefghijklmno", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD", "Switzerland", "Zurich",
                   "ch.example.test", "9", "8")),
       "abcdefghijklmno \xF0\x9F\x87\xA8\xF0\x9F\x87\xAD Switzerland - Zurich   ch.example.test  "
       "          9 ms     8%\n"},
      {"widths counted in code points, not bytes",
       list(server("z\xC3\xBCrich-01", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD", "Schweiz",
                   "Z\xC3\xBCrich", "z\xC3\xBCrich.example.test", "9", "8")),
       "z\xC3\xBCrich-01    \xF0\x9F\x87\xA8\xF0\x9F\x87\xAD Schweiz - Z\xC3\xBCrich       "
       "z\xC3\xBCrich.example.test        9 ms     8%\n"},
      {"23-code-point location pushes the host",
       list(server("abidjan-01", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xAE", "C\xC3\xB4te d'Ivoire",
                   "Abidjan", "ci.example.test", "140", "61")),
       "abidjan-01   \xF0\x9F\x87\xA8\xF0\x9F\x87\xAE C\xC3\xB4te d'Ivoire - Abidjan "
       "ci.example.test            140 ms     61%\n"},
      {"negative latency and load",
       list(server("neg-01", kFlagFr, "Japan", "Tokyo", "jp.example.test", "-5", "-100")),
       "neg-01       " + kFlagFr +
           " Japan - Tokyo          jp.example.test            -5 ms     -100%\n"},
      {"the ends of the 64-bit range",
       list(server("max-01", kFlagFr, "USA", "NYC", "us.example.test", "9223372036854775807",
                   "-9223372036854775808")),
       "max-01       " + kFlagFr +
           " USA - NYC              us.example.test            9223372036854775807 ms     "
           "-9223372036854775808%\n"},
      {"keys in other letter cases",
       R"({"COUNT":1,"Servers":[{"ID":"case-01","Country":"Singapore","CITY":"Jurong",)"
       R"("Flag":")" +
           kFlagFr +
           R"(","HOST":"sg.example.test","BASE_PING_MS":24,)"
           R"("Current_Load":7}]})",
       "case-01      " + kFlagFr +
           " Singapore - Jurong     sg.example.test            24 ms     7%\n"},
      {"unknown members of any kind are ignored",
       R"({"region":{"servers":"no"},"servers":[{"id":"u-01","extra":[1,{"a":null},"x"],)"
       R"("flag":")" +
           kFlagFr + R"(","load":"high","host":"h"}],"next":null})",
       "u-01         " + kFlagFr +
           "  -                     h                          0 ms     0%\n"},
      {"escapes decoded, invalid UTF-8 repaired",
       "{\"servers\":[{\"id\":\"a\\u00e9\\\"q\\\\\",\"flag\":\"\\ud83c\\uddeb\\ud83c\\uddf7\","
       "\"host\":\"h\"},{\"id\":\"a\xFF"
       "b\"}]}",
       "a\xC3\xA9\"q\\        " + kFlagFr +
           "  -                     h                          0 ms     0%\n"
           "a\xEF\xBF\xBD"
           "b          " +
           kGlobe + "  -                                                0 ms     0%\n"},
      {"white space around the body, any content type",
       " \r\n\t" + list(server("w-01", kFlagFr, "F", "P", "h", "1", "2")) + "\n\n ",
       "w-01         " + kFlagFr +
           " F - P                  h                          1 ms     2%\n",
       "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.route("GET", "/api/servers", {.body = c.body, .contentType = c.contentType});
    const RunResult r = servers();
    EXPECT_EQ(r.out, serversOutputWithRows(service_.baseUrl(), c.rows));
  }
}

// Half a million empty elements: 1.5 MB of answer, 41 MB of rows, more than
// the program holds in memory before it knows whether to show them. The
// rest goes to an unnamed file in TMPDIR (none is left there), or, when no
// file can be made there, stays in memory; the table is the same.
TEST_F(ServerList, RowsPastWhatIsHeldInMemoryGoOnThroughAnUnnamedFile) {
  // The rows must be far larger than both what the program holds in memory and what a process
  // needs anyway; otherwise the memory check at the end could not tell the two cases apart.
  constexpr std::size_t kElements = 500000;
  std::string body = R"({"servers":[{})";
  // Starts at 1 because the first element, which takes no comma, is already in `body`.
  for (std::size_t i = 1; i < kElements; ++i) body += ",{}";
  body += "]}";
  service_.route("GET", "/api/servers", {.body = body});
  // An empty object shows as empty texts and zeros. All rows are equal, so one is formatted and
  // then repeated.
  const std::string row = serviceRows({{"", "", "", "", "", "0", "0"}});
  std::string rows;
  rows.reserve(kElements * row.size());
  for (std::size_t i = 0; i < kElements; ++i) rows += row;
  const std::string expected = serversOutputWithRows(api(), rows);

  // A directory inside the sandbox that starts out empty, so anything found in it after a run was
  // left by the program.
  const std::string tmp = sandbox_.home() + "/tmp";
  std::filesystem::create_directory(tmp);
  struct Case {
    std::string what;
    std::string tmpdir;
    bool inMemory;
  };
  // "/missing" is not created, so no file can be made there and the rows have to stay in memory.
  const std::vector<Case> cases = {
      {"TMPDIR a directory", tmp, false},
      {"TMPDIR missing", sandbox_.home() + "/missing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = runClean({"servers"}, {{"TOVRANE_API_URL", api()}, {"TMPDIR", c.tmpdir}});
    // EXPECT_EQ would print both texts, tens of megabytes each, on a mismatch; this way a failure
    // shows the sizes and the first 600 bytes.
    EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes, not "
                                   << expected.size() << "; it begins: " << r.out.substr(0, 600);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    // The rows' bytes are either held or not: peak memory tells which.
    if (!kSanitized) {
      // Checked in both directions: with a usable TMPDIR the peak must not exceed the size of the
      // rows, about 40,000 KiB, and without one it must. The second half shows that the measure
      // does notice rows held in memory.
      EXPECT_EQ(r.maxRssKb * 1024 > static_cast<long>(rows.size()), c.inMemory)
          << r.maxRssKb << " KiB at the peak, for " << rows.size() << " bytes of rows";
    }
  }
}

// 300,000 servers, each its own row (24 MB of rows, 8 MB of them past what
// is held in memory), through a file that stops taking them part-way: a
// tmpfs that fills, or a file-size limit that is not a multiple of the
// program's blocks (so the write that fails has written part of itself),
// with SIGXFSZ ignored by the shell or at its default action. Every row is
// printed once and in order, the program ends by itself, and nothing is
// left in TMPDIR.
TEST_F(ServerList, RowsHeldThroughAFileThatFailsPartWayArePrintedOnceInOrder) {
  constexpr std::size_t kServers = 300000;
  std::string body = R"({"servers":[)";
  std::vector<ServerRow> rows;
  rows.reserve(kServers);
  for (std::size_t i = 0; i < kServers; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "n%07zu", i);
    body += std::string(i == 0 ? "" : ",") + R"({"id":")" + id + R"("})";
    rows.push_back({id, "", "", "", "", "0", "0"});
  }
  body += "]}";
  service_.route("GET", "/api/servers", {.body = body});
  const std::string expected = serversOutputWithRows(api(), serviceRows(rows));

  const std::string tmp = sandbox_.home() + "/tmp";
  std::filesystem::create_directory(tmp);
  struct Case {
    std::string what;
    std::string shellSetup;  // empty: TMPDIR is a 2 MiB tmpfs
  };
  const std::vector<Case> cases = {
      {"TMPDIR a 2 MiB tmpfs that fills part-way", ""},
      {"a file-size limit of 1.5 MB, SIGXFSZ ignored", "trap '' XFSZ && ulimit -f 3001"},
      {"a file-size limit of 1.5 MB, SIGXFSZ at its default", "trap - XFSZ && ulimit -f 3001"},
      {"a file-size limit of 512 KiB, SIGXFSZ at its default", "trap - XFSZ && ulimit -f 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Mount> small;
    if (c.shellSetup.empty()) {
      small.emplace(Mount::tmpfs(tmp, 2u << 20));
      if (!small->ok()) {
        std::printf("skipped \"%s\": %s\n", c.what.c_str(), small->why().c_str());
        continue;
      }
    }
    RunOptions o = options({"servers"}, {{"TMPDIR", tmp}});
    if (!c.shellSetup.empty()) o = throughShell(o, c.shellSetup);
    const RunResult r = sandbox_.run(o);
    expectCleanExit(r);
    EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes, not "
                                   << expected.size() << "; it begins: " << r.out.substr(0, 600);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
}

// A list whose rows would pass the answer's own cap (64 MiB) is a failed
// call: 3,000,000 empty elements are 9 MB of answer and 240 MB of rows.
// The offline warning and the built-in table show, as for any failed call,
// whether the rows went to a file or stayed in memory, and the peak stays
// within the bound either way.
TEST_F(ServerList, RowsPastTheAnswersCapAreAFailedCall) {
  constexpr std::size_t kElements = 3000000;
  std::string body = R"({"servers":[{})";
  body.reserve(3 * kElements + 16);
  for (std::size_t i = 1; i < kElements; ++i) body += ",{}";
  body += "]}";
  service_.route("GET", "/api/servers", {.body = body});
  const std::string tmp = sandbox_.home() + "/tmp";
  std::filesystem::create_directory(tmp);
  for (const std::string& tmpdir : {tmp, sandbox_.home() + "/missing"}) {
    SCOPED_TRACE("TMPDIR " + tmpdir);
    const RunResult r = runClean({"servers"}, {{"TOVRANE_API_URL", api()}, {"TMPDIR", tmpdir}});
    EXPECT_TRUE(r.out == serversOutputWithoutResponse(api()))
        << "output of " << r.out.size() << " bytes; it begins: " << r.out.substr(0, 600);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    if (!kSanitized) {
      EXPECT_LT(r.maxRssKb, 144L * 1024) << r.maxRssKb << " KiB at the peak";
    }
  }
}

// ------------------------------------------------------------ the request
// (its whole shape: account_service_test.cpp)

TEST_F(ServerList, ApiBaseComesFromTheFlagOrTheEnvironmentWithoutTrailingSlashes) {
  // Serves the case where flag and environment disagree: if the environment won, the call would
  // fail and the offline table would appear.
  const ClosedPort closed = closedPort();
  ASSERT_TRUE(closed.ok());
  // Both routes give the same list, so the output alone does not show which path was called; the
  // recorded target does.
  service_.route("GET", "/api/servers", {.body = twoServersBody()});
  service_.route("GET", "/v2/api/servers", {.body = twoServersBody()});
  const std::string base = service_.baseUrl();
  // A base with a longer path, to show that "/servers" is added after whatever path the base has.
  const std::string v2 = service_.url("/v2/api");
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string apiBase;  // as shown and called
    std::string target;   // as the service received it
  };
  // Any number of trailing slashes is dropped, both in the query line and in the request:
  // "/api///" is shown as "/api" and called as "/api/servers", not "/api////servers". The flag is
  // also given with one dash and an equals sign.
  const std::vector<Case> cases = {
      {{"--api", base, "servers"}, {}, base, "/api/servers"},
      {{"--api", base + "///", "servers"}, {}, base, "/api/servers"},
      {{"-api=" + v2 + "/", "fleet"}, {}, v2, "/v2/api/servers"},
      {{"servers"}, {{"TOVRANE_API_URL", base}}, base, "/api/servers"},
      {{"servers"}, {{"TOVRANE_API_URL", v2 + "//"}}, v2, "/v2/api/servers"},
      // The flag wins over the environment.
      {{"--api", base + "/", "servers"}, {{"TOVRANE_API_URL", closed.url()}}, base, "/api/servers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " -> " + c.target);
    // Leaves only this run's request in the record, which the count of one below relies on.
    service_.clearRequests();
    const RunResult r = runClean(c.args, c.env);
    EXPECT_EQ(r.out, twoServersOutput(c.apiBase));
    const std::vector<RecordedRequest> all = service_.requests();
    // ASSERT rather than EXPECT, because `all[0]` is read next and must exist.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].method, "GET");
    EXPECT_EQ(all[0].target, c.target);
  }
}

}  // namespace
}  // namespace tovran::e2e
