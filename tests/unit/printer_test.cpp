#include "common/printer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

#include "common/escapes.hpp"

namespace tovran {
namespace {

// Everything a printer wrote into a pipe, read back on another thread while
// it writes (a pipe holds far less than the longest text here), once the
// printer is gone.
std::string printed(bool terminal, const std::function<void(Printer&)>& write) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  std::string all;
  std::thread reader([&all, in = fds[0]] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
      all.append(buffer, static_cast<std::size_t>(n));
    }
  });
  {
    Printer out(fds[1], terminal);
    write(out);
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  return all;
}

TEST(Printer, MasksControlCharactersOfOutsideValues) {
  struct Case {
    std::string value;
    std::string masked;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"tab\tand\nline feed stay", "tab\tand\nline feed stay"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"a\rb", "a\\x0db"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\u009b2J"},                             // C1 CSI
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},    // both ends of C1
      {"\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},  // U+00A0, U+00A9 are text
      {"\xf0\x9f\x87\xae\xf0\x9f\x87\xb3", "\xf0\x9f\x87\xae\xf0\x9f\x87\xb3"},  // a flag
      // Bytes that are not part of well-formed UTF-8, each on its own.
      {"\x9b"
       "31mRED",
       "\\x9B31mRED"},                                     // the one-byte CSI
      {"<x \xff\xfe>", "<x \\xFF\\xFE>"},                  // never in UTF-8
      {"\xc2", "\\xC2"},                                   // a lead byte at the end
      {"\xc2z", "\\xC2z"},                                 // a lead byte without its follower
      {"\xc0\x80", "\\xC0\\x80"},                          // an overlong NUL
      {"\xe2\x82", "\\xE2\\x82"},                          // a sequence cut short
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                 // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},        // past U+10FFFF
      {"\x80\xbf", "\\x80\\xBF"},                          // continuation bytes alone
      {"\xe2\x82\xac \xc3\xa9", "\xe2\x82\xac \xc3\xa9"},  // U+20AC, U+00E9 are text
      {"\xc2\xc2\x9b", "\\xC2\\u009b"},                    // a stray lead, then a C1 control
  };
  for (const Case& c : cases) {
    std::string out;
    escapes::appendMasked(out, c.value);
    EXPECT_EQ(out, c.masked);
    EXPECT_EQ(printed(true, [&](Printer& p) { p.outside(c.value); }), c.masked);
    EXPECT_EQ(printed(false, [&](Printer& p) { p.outside(c.value); }), c.value);
  }
}

TEST(Printer, OnlyOutsideSpansAreMaskedAndOrderIsKept) {
  ScreenText s;
  s.own("own\r\n").outside("x\x1by").own("[own]").outside("\x07");
  EXPECT_EQ(printed(true, [&](Printer& p) { p.print(s); }), "own\r\nx\\x1by[own]\\x07");
  EXPECT_EQ(printed(false, [&](Printer& p) { p.print(s); }), s.text());
}

TEST(Printer, LongTextsArriveWholeAndInOrder) {
  // Longer than one block, with a C1 control straddling the 64 KiB mark.
  std::string value(65535, 'v');
  value += "\xc2\x9b";
  value += std::string(70000, 'w');
  const std::string masked = std::string(65535, 'v') + "\\u009b" + std::string(70000, 'w');
  const auto write = [&](Printer& p) {
    p.own("head ");
    p.outside(value);
    p.own(std::string(200000, 'o'));
    p.own(" tail");
  };
  EXPECT_EQ(printed(true, write), "head " + masked + std::string(200000, 'o') + " tail");
  EXPECT_EQ(printed(false, write), "head " + value + std::string(200000, 'o') + " tail");
}

TEST(Printer, SequencesAcrossTheBlockMarkStayWhole) {
  // Each UTF-8 sequence (two, three and four bytes, and a C1 control)
  // begins just before the 64 KiB mark where a long value is cut into
  // slices, at each cut position, and is followed by one-, two-, three- and
  // four-byte characters: both stay text (or their one escape), never
  // stray halves.
  struct Sequence {
    std::string bytes;
    std::string shown;
  };
  const Sequence straddling[] = {
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xf0\x9f\x87\xae", "\xf0\x9f\x87\xae"},
      {"\xc2\x9b", "\\u009b"},
  };
  const Sequence following[] = {
      {"w", "w"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xf0\x9f\x87\xb3", "\xf0\x9f\x87\xb3"},
      {"\xc2\x9b", "\\u009b"},
  };
  for (const Sequence& seq : straddling) {
    for (std::size_t before = 1; before < seq.bytes.size(); ++before) {
      for (const Sequence& next : following) {
        SCOPED_TRACE(std::to_string(seq.bytes.size()) + " bytes, " + std::to_string(before) +
                     " before the mark, then " + std::to_string(next.bytes.size()));
        const std::string lead(65536 - before, 'v');
        const std::string value = lead + seq.bytes + next.bytes + "z";
        EXPECT_EQ(printed(true, [&](Printer& p) { p.outside(value); }),
                  lead + seq.shown + next.shown + "z");
      }
    }
  }
}

TEST(Printer, BrokenSequencesAtTheBlockMarkAreMaskedAsInOnePiece) {
  // A sequence cut short just before or across the mark, with a character
  // right behind it: the slices show the same as one masking of the whole.
  for (const std::string broken : {"\xe2\x82", "\xf0\x9f\x87", "\xc3", "\x80\x80\x80"}) {
    for (std::size_t before = 1; before <= broken.size(); ++before) {
      SCOPED_TRACE(std::to_string(broken.size()) + " bytes, " + std::to_string(before) + " before");
      const std::string value = std::string(65536 - before, 'v') + broken + "\xc3\xa9\xe2\x82\xacz";
      std::string whole;
      escapes::appendMasked(whole, value);
      EXPECT_EQ(printed(true, [&](Printer& p) { p.outside(value); }), whole);
    }
  }
}

TEST(Printer, FlushPutsGatheredTextOutAtOnce) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  Printer out(fds[1], false);
  out.own("prompt: ");
  char buffer[64];
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), -1);  // still gathered
  out.flush();
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0)), "prompt: ");
  ::close(fds[0]);
  ::close(fds[1]);
}

// A write that fails for a while (a full pipe that does not block) loses
// the text it held and nothing else: what comes after still arrives.
TEST(Printer, AFailedWriteLosesOnlyItsOwnText) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  while (::write(fds[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  Printer out(fds[1], false);
  out.own("lost\n");
  out.flush();
  char buffer[65536];
  while (::read(fds[0], buffer, sizeof buffer) > 0) {
  }
  out.own("kept\n");
  out.flush();
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0)), "kept\n");
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace tovran
