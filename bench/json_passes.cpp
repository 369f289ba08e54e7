// Times the readings of a server-list answer and their peak memory, side
// by side: the full decode into a vector, the list decoder fed the body in
// one piece, in 16 KiB and 512 KiB pieces from memory, and in 16 KiB reads
// of its file (so that the peak memory is the reading's own), the reader
// alone (into a record that binds nothing) in 16 KiB and 512 KiB pieces,
// and simdjson's DOM parse as a reference when it is installed. Not part of the build or of
// CI; see bench/json_passes.sh, which builds and runs it.
//
//   json_passes                 every case on every body, as a table
//   json_passes CASE FILE RUNS  one case on one body (what the table runs,
//                               each in its own process for its peak RSS)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "account_service/replies.hpp"
#include "json/binding.hpp"
#include "json/list_decoder.hpp"

#if __has_include(<simdjson.h>) && defined(TOVRAN_BENCH_SIMDJSON)
#include <simdjson.h>
#define HAVE_SIMDJSON 1
#endif

namespace {

// The processor time of this thread: on two cores shared with other work,
// the wall clock measures the neighbours as much as the reading.
struct Clock {
  using time_point = double;  // milliseconds
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
};
using tovran::account_service::Server;
using tovran::account_service::ServerResponse;
namespace json = tovran::json;

double msSince(Clock::time_point start) {
  return Clock::now() - start;
}

// The answer bench/server.py builds with server_list(count), byte for byte.
std::string serverList(int count, bool escapeNonAscii) {
  struct Country {
    const char *cc, *city, *country, *cityName, *flag, *flagEscaped;
  };
  const Country countries[] = {
      {"in", "mum", "India", "Mumbai", "\U0001F1EE\U0001F1F3", "\\ud83c\\uddee\\ud83c\\uddf3"},
      {"sg", "sin", "Singapore", "Jurong", "\U0001F1F8\U0001F1EC", "\\ud83c\\uddf8\\ud83c\\uddec"},
      {"de", "fra", "Germany", "Frankfurt", "\U0001F1E9\U0001F1EA", "\\ud83c\\udde9\\ud83c\\uddea"},
      {"us", "nyc", "USA", "New York", "\U0001F1FA\U0001F1F8", "\\ud83c\\uddfa\\ud83c\\uddf8"},
      {"jp", "tyo", "Japan", "Tokyo", "\U0001F1EF\U0001F1F5", "\\ud83c\\uddef\\ud83c\\uddf5"},
      {"ch", "zrh", "Switzerland", "Zurich", "\U0001F1E8\U0001F1ED",
       "\\ud83c\\udde8\\ud83c\\udded"},
  };
  std::string out = "{\"count\": " + std::to_string(count) + ", \"servers\": [";
  char buf[512];
  for (int i = 0; i < count; ++i) {
    const Country& c = countries[i % 6];
    char id[64];
    std::snprintf(id, sizeof id, "%s-%s-%02d", c.cc, c.city, i / 6 + 1);
    std::snprintf(buf, sizeof buf,
                  "%s{\"id\": \"%s\", \"country\": \"%s\", \"city\": \"%s\", \"flag\": \"%s\", "
                  "\"host\": \"%s.edge.example\", \"endpoint\": \"10.%d.%d.%d:51820\", "
                  "\"base_ping_ms\": %d, \"current_load\": %d, \"status\": \"online\"}",
                  i == 0 ? "" : ", ", id, c.country, c.cityName,
                  escapeNonAscii ? c.flagEscaped : c.flag, id, (i >> 16) & 255, (i >> 8) & 255,
                  i & 255, 5 + (i * 7) % 200, (i * 13) % 100);
    out += buf;
  }
  out += "]}";
  return out;
}

// `entry` repeated after `{"servers":[` up to `size` bytes, cut there.
std::string hostile(std::string_view entry, std::size_t size) {
  std::string out = "{\"servers\":[";
  while (out.size() < size) out += entry;
  out.resize(size);
  return out;
}

struct Timing {
  double check = 0;  // the whole-body reading that decides
  double rows = 0;   // handing out the elements (0 when nothing is handed out)
  std::size_t elements = 0;
  bool usable = false;
};

// The sum of the lengths of what a row shows, so that nothing is optimised away.
std::size_t rowWeight(const Server& s) {
  return s.ID.size() + s.Country.size() + s.City.size() + s.Flag.size() + s.Host.size() +
         static_cast<std::size_t>(s.BasePingMs + s.CurrentLoad);
}

// The full decode into a vector of servers, the body in one piece.
Timing runDecode(std::string_view body) {
  Timing t;
  auto start = Clock::now();
  ServerResponse response;
  const bool ok = json::decode(body, response).ok() && !response.Servers.empty();
  t.check = msSince(start);
  t.usable = ok;
  if (ok) {
    start = Clock::now();
    std::size_t weight = 0;
    for (const Server& s : response.Servers) weight += rowWeight(s);
    t.elements = response.Servers.size();
    if (weight == 1) std::puts("");
    t.rows = msSince(start);
  }
  return t;
}

// The list decoder, handing out each server as it is read, fed by `feed`.
template <class Feed>
Timing runList(Feed&& feed) {
  Timing t;
  std::size_t weight = 0;
  const auto start = Clock::now();
  json::ListDecoder<ServerResponse, Server> decoder(
      &ServerResponse::Servers,
      [&](const Server& s) {
        weight += rowWeight(s);
        ++t.elements;
      },
      [&] { t.elements = 0; });
  feed(decoder);
  decoder.finish();
  t.check = msSince(start);
  t.usable = decoder.usable();
  if (weight == 1) std::puts("");
  return t;
}

// The body in memory, in pieces of `piece` bytes.
Timing runListInPieces(std::string_view body, std::size_t piece) {
  return runList([&](json::ListDecoder<ServerResponse, Server>& decoder) {
    for (std::size_t at = 0; at < body.size(); at += piece) {
      if (!decoder.feed(body.substr(at, piece))) break;
    }
  });
}

// The body read from its file 16 KiB at a time, never held whole: the
// peak memory of the reading itself.
Timing runListFromFile(const char* file) {
  return runList([&](json::ListDecoder<ServerResponse, Server>& decoder) {
    std::ifstream in(file, std::ios::binary);
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      if (!decoder.feed(std::string_view(buffer, static_cast<std::size_t>(in.gcount())))) break;
    }
  });
}

// A record that binds nothing: reading into it is the reader's own work
// (every key is looked up and skipped).
struct Nothing {};
constexpr std::tuple<> jsonFields(const Nothing*) {
  return {};
}

// The reader alone, the body in pieces of `piece` bytes.
Timing runReaderInPieces(std::string_view body, std::size_t piece) {
  Timing t;
  const auto start = Clock::now();
  json::Decoder<Nothing> decoder;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    if (!decoder.feed(body.substr(at, piece))) break;
  }
  Nothing nothing;
  t.usable = decoder.finish(nothing).ok();
  t.check = msSince(start);
  return t;
}

#ifdef HAVE_SIMDJSON
// simdjson's DOM parse of the whole body (syntax and UTF-8 only).
Timing runSimdjsonDom(std::string_view body) {
  Timing t;
  const auto start = Clock::now();
  simdjson::padded_string padded(body);  // the copy with padding it needs
  simdjson::dom::parser parser;
  t.usable = !parser.parse(padded).error();
  t.check = msSince(start);
  return t;
}
#endif

Timing runCase(std::string_view name, std::string_view body) {
  if (name == "decode") return runDecode(body);
  if (name == "list") return runListInPieces(body, body.size() + 1);
  if (name == "list-16k") return runListInPieces(body, 16384);
  if (name == "list-512k") return runListInPieces(body, 512 * 1024);
  if (name == "reader-16k") return runReaderInPieces(body, 16384);
  if (name == "reader-512k") return runReaderInPieces(body, 512 * 1024);
#ifdef HAVE_SIMDJSON
  if (name == "simdjson-dom") return runSimdjsonDom(body);
#endif
  std::fprintf(stderr, "unknown case %.*s\n", static_cast<int>(name.size()), name.data());
  std::exit(2);
}

int runOne(const char* name, const char* file, int runs) {
  std::vector<Timing> timings;
  if (std::string_view(name) == "list-16k-file") {
    for (int i = 0; i < runs; ++i) timings.push_back(runListFromFile(file));
  } else {
    // One buffer of the body's size, read before the clock starts.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string body(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    for (int i = 0; i < runs; ++i) timings.push_back(runCase(name, body));
  }
  auto median = [&](double Timing::*field) {
    std::vector<double> v;
    for (const Timing& t : timings) v.push_back(t.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // The peak resident size of this process image (the rusage figure would
  // include the parent's, from before exec).
  long peakKb = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peakKb = std::atol(line.c_str() + 6);
  }
  std::printf("%.1f %.1f %zu %d %ld\n", median(&Timing::check), median(&Timing::rows),
              timings[0].elements, timings[0].usable ? 1 : 0, peakKb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4) return runOne(argv[1], argv[2], std::atoi(argv[3]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [CASE FILE RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = std::getenv("JSON_PASSES_RUNS") ? std::atoi(std::getenv("JSON_PASSES_RUNS")) : 5;
  constexpr std::size_t kCap = 64u << 20;
  std::string invalid = serverList(100000, false);
  invalid[invalid.find("Mumbai") + 1] = '\xff';
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"100,000 servers", serverList(100000, false)},
      {"100,000 servers, \\u escapes", serverList(100000, true)},
      {"100,000 servers, one bad byte", invalid},
      {"64 MiB of {\"id\":\"x\"}, cut", hostile("{\"id\":\"x\"},", kCap)},
      {"64 MiB of {}, cut", hostile("{},", kCap)},
      {"64 MiB of {}, closed", hostile("{},", 12 + (kCap - 16) / 3 * 3) + "{}]}"},
  };
  std::vector<std::string> cases = {"decode",        "list",       "list-16k",   "list-512k",
                                    "list-16k-file", "reader-16k", "reader-512k"};
#ifdef HAVE_SIMDJSON
  cases.push_back("simdjson-dom");
#endif
  char dir[] = "/tmp/json_passes.XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  std::printf(
      "median of %d runs; processor time of the reading; each case in its own process; peak RSS "
      "of that process\n\n",
      runs);
  std::printf(
      "| body | MB | case | CPU ms | MB/s | elements | usable | peak RSS MB | "
      "RSS / body |\n|---|---|---|---|---|---|---|---|---|\n");
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    const std::string file = std::string(dir) + "/body" + std::to_string(b);
    std::ofstream(file, std::ios::binary) << bodies[b].second;
    const double mb = static_cast<double>(bodies[b].second.size()) / 1e6;
    for (const std::string& c : cases) {
      // The full decode of the large hostile bodies makes a record of each
      // entry: gigabytes, which a shared machine should not be asked for.
      if (c == "decode" && b >= 3) continue;
      int pipefd[2];
      if (pipe(pipefd) != 0) return 1;
      const pid_t pid = fork();
      if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        const std::string n = std::to_string(runs);
        execl("/proc/self/exe", argv[0], c.c_str(), file.c_str(), n.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      close(pipefd[1]);
      char out[256] = {};
      const ssize_t got = read(pipefd[0], out, sizeof out - 1);
      close(pipefd[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      double check = 0, rows = 0;
      std::size_t elements = 0;
      int usable = 0;
      long peakKb = 0;
      if (got <= 0 ||
          std::sscanf(out, "%lf %lf %zu %d %ld", &check, &rows, &elements, &usable, &peakKb) != 5) {
        std::printf("| %s | %.1f | %s | failed |\n", bodies[b].first.c_str(), mb, c.c_str());
        continue;
      }
      const double rss = static_cast<double>(peakKb) / 1024.0;
      std::printf("| %s | %.1f | %s | %.1f | %.0f | %zu | %s | %.0f | %.2f |\n",
                  bodies[b].first.c_str(), mb, c.c_str(), check + rows,
                  check + rows > 0 ? mb * 1000 / (check + rows) : 0.0, elements,
                  usable ? "yes" : "no", rss, rss * 1.048576 / mb);
      std::fflush(stdout);
    }
    std::remove(file.c_str());
  }
  rmdir(dir);
  return 0;
}
