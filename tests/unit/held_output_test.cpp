// Held output: text held in printed form and printed only on release, the
// first part in memory and the rest in an unnamed temporary file, or in
// memory when no file can be made.
#include "output/held_output.hpp"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovran {
namespace {

// Everything a printer wrote, read back from a temporary file after the
// printer is gone.
std::string printed(bool terminal, const std::function<void(Printer&)>& write) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  const int fd = ::fileno(file.get());
  {
    Printer out(fd, terminal);
    write(out);
  }
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(all.size()))) > 0;) {
    all.append(buffer, static_cast<std::size_t>(n));
  }
  return all;
}

// The files this process holds open inside `dir` (an unnamed temporary
// file shows there as "DIR/#INODE (deleted)"), each checked to be of mode
// 0600.
std::size_t openFilesIn(const std::string& dir) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with(dir + "/")) {
      ++count;
      struct stat st {};
      EXPECT_EQ(::stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << target;
    }
  }
  return count;
}

// A directory of its own for the test, removed at the end.
class TestDirectory {
 public:
  TestDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "held-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TestDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  bool empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::string path_;
};

ScreenText row(std::string_view own, std::string_view outside) {
  ScreenText s;
  s.own(own).outside(outside).own("\n");
  return s;
}

TEST(HeldOutput, ReleasedTextIsWhatPrintingWouldHaveWritten) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const ScreenText rows[] = {row("a ", "x\x1by"),
                             row("b ",
                                 "\xc2\x9b"
                                 "2J"),
                             row("c ", "plain")};
  // Held in memory, all in the file, and split between the two.
  for (const std::size_t bound : {kHeldInMemory, std::size_t{0}, std::size_t{20}}) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(testing::Message() << (terminal ? "terminal" : "pipe") << ", bound " << bound);
      const std::string direct = printed(terminal, [&](Printer& out) {
        out.own("head\n");
        for (const ScreenText& r : rows) out.print(r);
        out.own("tail\n");
      });
      const std::string held = printed(terminal, [&](Printer& out) {
        HeldOutput output(out, bound, dir.path());
        for (const ScreenText& r : rows) output.add(r);
        out.own("head\n");  // held text waits for release
        output.release();
        out.own("tail\n");
      });
      EXPECT_EQ(held, direct);
    }
  }
  EXPECT_EQ(printed(true,
                    [&](Printer& out) {
                      HeldOutput output(out, 0, dir.path());
                      output.add(rows[0]);
                    }),
            "");  // never released, never printed
}

TEST(HeldOutput, TextPastTheMemoryBoundGoesToAnUnnamedFileOrStaysInMemory) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Rows of many sizes, numbered, so order and completeness both show.
  std::vector<ScreenText> rows;
  std::string expected;
  for (std::size_t i = 0; expected.size() < 3 * kMiB + 12345; ++i) {
    const std::string text = std::to_string(i) + std::string(i % 7 == 0 ? 70000 : i % 300, 'r');
    rows.push_back(row("", text));
    expected += text + "\n";
  }
  struct Case {
    std::string what;
    std::size_t bound;
    std::string directory;
    bool terminal;
    std::size_t filesWhileHeld;
  };
  const std::vector<Case> cases = {
      {"within the bound: memory alone", 4 * kMiB, dir.path(), false, 0},
      {"past a bound of 64 KiB: a file", 64 * 1024, dir.path(), false, 1},
      {"past it on a terminal", 64 * 1024, dir.path(), true, 1},
      // A row larger than the whole bound.
      {"a bound smaller than one row", 1000, dir.path(), false, 1},
      {"no directory to make a file in: memory", 64 * 1024, dir.path() + "/missing", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = printed(c.terminal, [&](Printer& printer) {
      HeldOutput output(printer, c.bound, c.directory);
      for (const ScreenText& r : rows) output.add(r);
      EXPECT_EQ(openFilesIn(dir.path()), c.filesWhileHeld);
      output.release();
      EXPECT_EQ(openFilesIn(dir.path()), 0u);  // closed once released
    });
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);  // not printed whole: megabytes
    EXPECT_TRUE(dir.empty());      // the file never had a name there
  }
}

TEST(HeldOutput, MaskedTextCountsAgainstTheBound) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  // 600,000 escape characters fit 1 MiB of memory as they are, but not
  // masked (2,400,000 bytes) on a terminal: what passes it goes to the file.
  const std::string escapes(600000, '\x1b');
  std::string masked;
  for (std::size_t i = 0; i < escapes.size(); ++i) masked += "\\x1b";
  const std::string out = printed(true, [&](Printer& printer) {
    HeldOutput output(printer, std::size_t{1} << 20, dir.path());
    output.add(row("", escapes));
    EXPECT_EQ(openFilesIn(dir.path()), 1u);
    EXPECT_EQ(output.heldBytes(), masked.size() + 1);
    output.release();
  });
  EXPECT_TRUE(out == masked + "\n");
}

TEST(HeldOutput, RestartForgetsWhatWasHeldInMemoryAndInTheFile) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const ScreenText big = ScreenText::ownText(std::string(600000, 'b'));
  const std::string out = printed(false, [&](Printer& printer) {
    HeldOutput output(printer, std::size_t{1} << 20, dir.path());
    output.add(ScreenText::ownText("void\n"));
    for (int i = 0; i < 5; ++i) output.add(big);  // 3 MB: past the bound
    output.restart();
    output.add(ScreenText::ownText("kept\n"));
    output.restart();
    output.add(ScreenText::ownText("final\n"));
    for (int i = 0; i < 5; ++i) output.add(big);  // into the file again
    output.restart();
    output.add(ScreenText::ownText("last\n"));
    output.release();
  });
  EXPECT_EQ(out, "last\n");
}

// Numbered rows of many sizes, `bytes` or a little more in all, and the
// text they print as through a pipe: order and completeness both show.
struct Rows {
  std::vector<ScreenText> rows;
  std::string printed;
};

Rows numberedRows(std::size_t bytes) {
  Rows r;
  for (std::size_t i = 0; r.printed.size() < bytes; ++i) {
    const std::string text = std::to_string(i) + std::string(i % 7 == 0 ? 70000 : i % 300, 'r');
    r.rows.push_back(row("", text));
    r.printed += text + "\n";
  }
  return r;
}

// While it lives, writes past `bytes` fail with EFBIG (SIGXFSZ ignored, as
// the program ignores it); both are put back after.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldAction_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit now{bytes, old_.rlim_max};
    ok_ = ::setrlimit(RLIMIT_FSIZE, &now) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldAction_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldAction_)(int) = SIG_DFL;
  bool ok_ = false;
};

// The file stops taking text part-way, in the middle of one of the blocks
// written to it (a partial write, then EFBIG), at a block's edge, or at
// once: every row is printed once, in order, the rest having stayed in
// memory.
TEST(HeldOutput, AFileThatStopsTakingTextLosesAndRepeatsNothing) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const Rows rows = numberedRows(5 * kMiB + 4321);
  struct Case {
    std::string what;
    rlim_t fileLimit;
  };
  const std::vector<Case> cases = {
      {"a limit inside the second block", kMiB + kMiB / 2 + 7},
      {"a limit at a block's edge", 2 * kMiB},
      {"a limit inside the first block", 1000},
      {"no byte may be written", 0},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(c.what + (terminal ? ", terminal" : ", pipe"));
      const std::string out = printed(terminal, [&](Printer& printer) {
        HeldOutput output(printer, 64 * 1024, dir.path());
        {
          const FileSizeLimit limit(c.fileLimit);
          ASSERT_TRUE(limit.ok());
          for (const ScreenText& r : rows.rows) output.add(r);
        }
        EXPECT_EQ(output.refuses(), "");
        EXPECT_EQ(output.heldBytes(), rows.printed.size());
        output.release();
      });
      EXPECT_EQ(out.size(), rows.printed.size());
      EXPECT_TRUE(out == rows.printed);  // not printed whole: megabytes
    }
  }
}

// Everything held, memory and file together, stays within the limit: text
// that would pass it is refused with a cause that names the limit, nothing
// is printed on release, and a restart does not lift the refusal. Text of
// exactly the limit is held.
TEST(HeldOutput, TextPastTheLimitIsRefusedNamingIt) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const Rows rows = numberedRows(3 * kMiB);
  const std::size_t all = rows.printed.size();
  struct Case {
    std::string what;
    std::size_t memoryBound;
    std::string directory;
    std::size_t limit;
    std::string refusal;  // empty: all held
  };
  const std::string missing = dir.path() + "/missing";
  const std::vector<Case> cases = {
      {"memory and file, at the limit", 64 * 1024, dir.path(), all, ""},
      {"memory and file, one byte short", 64 * 1024, dir.path(), all - 1,
       "held output larger than the limit of " + std::to_string(all - 1) + " bytes"},
      {"memory and file, 2 MiB", 64 * 1024, dir.path(), 2 * kMiB,
       "held output larger than the limit of 2 MiB (2097152 bytes)"},
      {"no file: memory alone, at the limit", 64 * 1024, missing, all, ""},
      {"no file: memory alone, 1 MiB", 64 * 1024, missing, kMiB,
       "held output larger than the limit of 1 MiB (1048576 bytes)"},
      {"a memory bound past the limit", 16 * kMiB, dir.path(), kMiB,
       "held output larger than the limit of 1 MiB (1048576 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = printed(false, [&](Printer& printer) {
      HeldOutput output(printer, c.memoryBound, c.directory, c.limit);
      for (const ScreenText& r : rows.rows) {
        output.add(r);
        EXPECT_LE(output.heldBytes(), c.limit);
      }
      EXPECT_EQ(output.refuses(), c.refusal);
      output.restart();
      output.add(ScreenText::ownText("after\n"));
      EXPECT_EQ(output.refuses(), c.refusal);
      output.release();
    });
    EXPECT_EQ(out, c.refusal.empty() ? "after\n" : "");
    EXPECT_TRUE(dir.empty());
  }
}

// Text written piece by piece straight into what is held (own text,
// outside values, spaces, numbers) comes out as the same pieces printed
// would, masked on a terminal, across the memory bound and into the file.
TEST(HeldOutput, PiecesWrittenStraightInAreWhatPrintingWouldHaveWritten) {
  const TestDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  // An outside value longer than the bound, with escapes and a sequence
  // cut by every slice edge there could be.
  std::string longValue;
  while (longValue.size() < 300000) longValue += "ab\x1b\xe2\x82\xac\xc2\x9b\xf0\x9f\x8c\x90";
  const auto write = [&](auto& out) {
    for (int i = 0; i < 2000; ++i) {
      out.own("row ");
      out.number(i * 7919 - 5000000);
      out.spaces(static_cast<std::size_t>(i % 40));
      out.outside(i % 500 == 0 ? std::string_view(longValue) : std::string_view("v\x07\xff"));
      out.own("\n");
    }
  };
  for (const std::size_t bound : {std::size_t{0}, std::size_t{100000}, kHeldInMemory}) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(testing::Message() << (terminal ? "terminal" : "pipe") << ", bound " << bound);
      const std::string direct = printed(terminal, [&](Printer& out) {
        ScreenText s;
        write(s);
        out.print(s);
      });
      const std::string held = printed(terminal, [&](Printer& out) {
        HeldOutput output(out, bound, dir.path());
        write(output);
        output.release();
      });
      EXPECT_EQ(held.size(), direct.size());
      EXPECT_TRUE(held == direct);
    }
  }
}

}  // namespace
}  // namespace tovran
