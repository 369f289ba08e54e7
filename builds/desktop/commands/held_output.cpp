/*
 * Keeps printed text in one buffer reserved up front, until release prints it or an oversized text
 * empties it; after such a drop, only restart makes it hold again.
 */
#include "commands/held_output.hpp"

#include <algorithm>

#include "platform/memory/huge_pages.hpp"

namespace tovran {

namespace {

// The text of a short input is always held, whatever the input's size.
constexpr std::size_t kMinLimit = std::size_t{1} << 20;

}  // namespace

HeldOutput::HeldOutput(Printer& printer, std::size_t inputBytes)
    : printer_(printer), limit_(std::max(inputBytes, kMinLimit)) {}

void HeldOutput::addFirstOrLast(const ScreenText& screen) {
  if (dropped_) return;
  if (held_.size() + escapes::kMaskedGrowth * screen.size() > limit_) {
    // Swapping with an empty string gives the memory back, where clear() would keep the capacity.
    std::string().swap(held_);
    dropped_ = true;
    return;
  }
  if (held_.capacity() < limit_) {
    held_.reserve(limit_);
    adviseHugePages(held_.data(), held_.capacity());
  }
  printer_.appendPrinted(held_, screen);
}

void HeldOutput::restart() {
  // The capacity stays, so a second reading reserves anew only after a drop.
  held_.clear();
  dropped_ = false;
}

bool HeldOutput::release() {
  if (dropped_) return false;
  printer_.own(held_);
  std::string().swap(held_);
  return true;
}

}  // namespace tovran
