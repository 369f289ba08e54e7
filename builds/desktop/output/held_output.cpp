#include "output/held_output.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "platform/memory/huge_pages.hpp"

namespace tovran {

namespace {

// Text past the memory bound goes to the file, and comes back from it, in
// blocks of this size.
constexpr std::size_t kFileBlock = std::size_t{1} << 20;

}  // namespace

HeldOutput::HeldOutput(Printer& printer, std::size_t memoryBound, std::string spillDirectory)
    : printer_(printer), memoryBound_(memoryBound), spillDirectory_(std::move(spillDirectory)) {}

void HeldOutput::addPastFastPath(const ScreenText& screen) {
  if (!spilling_ && held_.size() + escapes::kMaskedGrowth * screen.size() <= memoryBound_) {
    if (held_.capacity() < memoryBound_) {
      held_.reserve(memoryBound_);
      adviseHugePages(held_.data(), held_.capacity());
    }
    printer_.appendPrinted(held_, screen);
    return;
  }
  // Everything from here on comes after the held text, even text short
  // enough to fit beside it, so the order stays that of add().
  spilling_ = true;
  printer_.appendPrinted(pending_, screen);
  if (pending_.size() >= kFileBlock) spill();
}

void HeldOutput::spill() {
  if (fileFailed_) return;
  if (!file_) {
    auto made = files::TemporaryFile::create(spillDirectory_);
    if (!made) {
      fileFailed_ = true;
      return;
    }
    file_.emplace(std::move(made.value()));
  }
  if (!file_->append(pending_)) {
    fileFailed_ = true;
    return;
  }
  pending_.clear();
}

void HeldOutput::restart() {
  held_.clear();
  pending_.clear();
  spilling_ = false;
  if (file_) file_->clear();
}

void HeldOutput::release() {
  printer_.own(held_);
  if (file_ && file_->size() > 0) {
    const auto block = std::make_unique_for_overwrite<char[]>(kFileBlock);
    for (std::size_t at = 0; at < file_->size();) {
      const std::size_t n = file_->readAt(at, block.get(), kFileBlock);
      if (n == 0) break;  // only when the file cannot be read back
      printer_.own(std::string_view(block.get(), n));
      at += n;
    }
  }
  printer_.own(pending_);
  std::string().swap(held_);
  std::string().swap(pending_);
  spilling_ = false;
  file_.reset();
}

}  // namespace tovran
