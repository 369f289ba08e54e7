// Line input from standard input for the login prompts: one buffered
// reader shared by both prompts.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/result.hpp"

namespace tovran {

class InterruptGuard;

// A line that went on past LineReader::kMaxLineBytes before its line feed.
struct LineTooLong {};

// Reads lines through a 4096-byte buffer, so input that arrives with one
// line stays buffered for the next.
class LineReader {
 public:
  // The longest line taken, not counting its line feed.
  static constexpr std::size_t kMaxLineBytes = 65536;

  explicit LineReader(int fd) : fd_(fd) {}

  // Everything up to and including the next line feed, gathered across as
  // many fills as it takes; at end of input (or on a read error) whatever
  // came before it. Fails as soon as the line holds more than
  // kMaxLineBytes bytes before its line feed, so memory stays bounded
  // whatever the input. With a guard, waiting for input also watches for
  // its signals.
  Result<std::string, LineTooLong> readLine(InterruptGuard* guard = nullptr);

 private:
  bool fill(InterruptGuard* guard);

  int fd_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
};

}  // namespace tovran
