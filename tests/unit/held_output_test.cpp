// Held output: text held in printed form, printed only on release, and
// dropped whole once it might pass its bound.
#include "commands/held_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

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

ScreenText row(std::string_view own, std::string_view outside) {
  ScreenText s;
  s.own(own).outside(outside).own("\n");
  return s;
}

TEST(HeldOutput, ReleasedTextIsWhatPrintingWouldHaveWritten) {
  const ScreenText rows[] = {row("a ", "x\x1by"),
                             row("b ",
                                 "\xc2\x9b"
                                 "2J"),
                             row("c ", "plain")};
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    const std::string direct = printed(terminal, [&](Printer& out) {
      out.own("head\n");
      for (const ScreenText& r : rows) out.print(r);
      out.own("tail\n");
    });
    const std::string held = printed(terminal, [&](Printer& out) {
      HeldOutput output(out, 100);
      for (const ScreenText& r : rows) output.add(r);
      out.own("head\n");  // held text waits for release
      EXPECT_TRUE(output.release());
      out.own("tail\n");
    });
    EXPECT_EQ(held, direct);
  }
  EXPECT_EQ(printed(true,
                    [&](Printer& out) {
                      HeldOutput output(out, 0);
                      output.add(rows[0]);
                    }),
            "");  // never released, never printed
}

TEST(HeldOutput, BoundIsTheInputSizeButAtLeastOneMebibyte) {
  struct Case {
    std::size_t inputBytes;
    std::size_t rowBytes;
    std::size_t rows;
    bool held;
  };
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const Case cases[] = {
      {0, 1000, 1000, true},          // a short list of a tiny input is held
      {0, 1000, 1100, false},         // past 1 MiB
      {3 * kMiB, 1000, 3000, true},   // within a long input's size
      {3 * kMiB, 1000, 3200, false},  // more text than input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.inputBytes << " bytes of input, " << c.rows << " rows of " << c.rowBytes);
    const ScreenText one = ScreenText::ownText(std::string(c.rowBytes - 1, 'r') + "\n");
    const std::string out = printed(false, [&](Printer& printer) {
      HeldOutput output(printer, c.inputBytes);
      for (std::size_t i = 0; i < c.rows; ++i) output.add(one);
      EXPECT_EQ(output.holding(), c.held);
      EXPECT_EQ(output.release(), c.held);
    });
    EXPECT_EQ(out.size(), c.held ? c.rows * c.rowBytes : 0u);
  }
}

TEST(HeldOutput, MaskedTextCountsAgainstTheBound) {
  // 300,000 escape characters fit 1 MiB as they are, but not masked
  // (1,200,000 bytes) on a terminal.
  const ScreenText escapes = row("", std::string(300000, '\x1b'));
  EXPECT_EQ(printed(true,
                    [&](Printer& out) {
                      HeldOutput output(out, 0);
                      output.add(escapes);
                      EXPECT_FALSE(output.release());
                    }),
            "");
  // Held text is in printed form: one escape, four bytes.
  EXPECT_EQ(printed(true,
                    [&](Printer& out) {
                      HeldOutput output(out, 0);
                      output.add(row("", "\x1b"));
                      EXPECT_TRUE(output.release());
                    }),
            "\\x1b\n");
}

TEST(HeldOutput, RestartForgetsWhatWasHeldOrDropped) {
  const ScreenText big = ScreenText::ownText(std::string(600000, 'b'));
  const std::string out = printed(false, [&](Printer& printer) {
    HeldOutput output(printer, 0);
    output.add(ScreenText::ownText("void\n"));
    output.add(big);
    output.add(big);  // past 1 MiB: dropped
    EXPECT_FALSE(output.holding());
    output.add(ScreenText::ownText("ignored\n"));
    output.restart();
    EXPECT_TRUE(output.holding());
    output.add(ScreenText::ownText("kept\n"));
    output.restart();
    output.add(ScreenText::ownText("final\n"));
    EXPECT_TRUE(output.release());
  });
  EXPECT_EQ(out, "final\n");
}

}  // namespace
}  // namespace tovran
