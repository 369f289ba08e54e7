#include "output/held_output.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/memory/prefault.hpp"

namespace tovran {

namespace {

// Text past the memory bound goes to the file, and comes back from it, in
// blocks of this size.
constexpr std::size_t kFileBlock = std::size_t{1} << 20;
// A long outside value is masked in slices of about this size.
constexpr std::size_t kMaskSlice = std::size_t{64} << 10;
// The held memory is made ready for writing this much at a time: its
// pages then cost one step each rather than a fault each, and no more
// than this is ever ready beyond what the text needs. (Huge pages would
// save more of the faults' cost, but the last one could hold up to 2 MiB
// that the text never needs.)
constexpr std::size_t kReadyStep = std::size_t{256} << 10;

std::string limitText(std::size_t limit) {
  std::string text = "held output larger than the limit of ";
  if (limit % (std::size_t{1} << 20) == 0) {
    text += std::to_string(limit >> 20) + " MiB (" + std::to_string(limit) + " bytes)";
  } else {
    text += std::to_string(limit) + " bytes";
  }
  return text;
}

}  // namespace

HeldOutput::HeldOutput(Printer& printer, std::size_t memoryBound, std::string spillDirectory,
                       std::size_t limit)
    : printer_(printer),
      masks_(printer.masksOutside()),
      memoryBound_(std::min(memoryBound, limit)),
      limit_(limit),
      spillDirectory_(std::move(spillDirectory)) {}

std::size_t HeldOutput::heldBytes() const {
  return used_ + (file_ ? file_->size() : 0) + blockBytes_;
}

void HeldOutput::add(const ScreenText& screen) {
  screen.forEachPart([this](std::string_view part, bool isOutside) {
    if (isOutside) {
      outside(part);
    } else {
      own(part);
    }
  });
}

void HeldOutput::put(std::string_view printed) {
  if (!refusal_.empty()) return;
  if (!spilling_) {
    extendFastPath(printed.size());
    const std::size_t fits = std::min(printed.size(), memoryBound_ - used_);
    if (fits > 0) std::memcpy(memory_.get() + used_, printed.data(), fits);
    used_ += fits;
    printed.remove_prefix(fits);
    if (printed.empty()) return;
    // Everything from here on comes after the held text, even text short
    // enough to fit beside it, so the order stays that of the calls.
    spilling_ = true;
    fastEnd_ = 0;
  }
  if (heldBytes() + printed.size() > limit_) {
    refuse();
    return;
  }
  while (!printed.empty()) {
    if (!blocks_.empty() && blocks_.back().size() == kFileBlock) spill();
    if (blocks_.empty() || blocks_.back().size() == kFileBlock) {
      blocks_.emplace_back().reserve(kFileBlock);
    }
    std::string& block = blocks_.back();
    const std::size_t fits = std::min(printed.size(), kFileBlock - block.size());
    block.append(printed.substr(0, fits));
    blockBytes_ += fits;
    printed.remove_prefix(fits);
  }
}

void HeldOutput::reserveMemory() {
  if (!memory_ && memoryBound_ > 0) {
    // Left as the kernel gives it: only the pages written to are touched.
    memory_ = std::make_unique_for_overwrite<char[]>(memoryBound_);
  }
}

void HeldOutput::extendFastPath(std::size_t more) {
  reserveMemory();
  const std::size_t need = std::min(used_ + more, memoryBound_);
  while (ready_ < need) {
    const std::size_t step = std::min(kReadyStep, memoryBound_ - ready_);
    prefaultForWriting(memory_.get() + ready_, step);
    ready_ += step;
  }
  fastEnd_ = ready_;
}

char* HeldOutput::roomAfterReserving(std::size_t most) {
  if (masks_ || spilling_ || !refusal_.empty()) return nullptr;
  extendFastPath(most);
  return used_ + most <= fastEnd_ ? memory_.get() + used_ : nullptr;
}

void HeldOutput::putMasked(std::string_view value) {
  while (!value.empty() && refusal_.empty()) {
    const std::string_view slice =
        value.size() <= kMaskSlice ? value : value.substr(0, escapes::sliceEnd(value, kMaskSlice));
    scratch_.clear();
    escapes::appendMasked(scratch_, slice);
    put(scratch_);
    value.remove_prefix(slice.size());
  }
}

void HeldOutput::putSpaces(std::size_t n) {
  constexpr std::string_view kSpaces = "                                ";
  while (n > 0) {
    const std::size_t now = std::min(n, kSpaces.size());
    put(kSpaces.substr(0, now));
    n -= now;
  }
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
  // While the file takes them there is one block. A write that fails
  // leaves the file as it was before it (what reached the file of it is
  // never read back): the block stays here, and so does everything after
  // it.
  if (!file_->append(blocks_.front())) {
    fileFailed_ = true;
    return;
  }
  blocks_.front().clear();
  blockBytes_ = 0;
}

void HeldOutput::refuse() {
  refusal_ = limitText(limit_);
  memory_.reset();
  ready_ = 0;
  used_ = 0;
  std::vector<std::string>().swap(blocks_);
  blockBytes_ = 0;
  std::string().swap(scratch_);
  file_.reset();
  fastEnd_ = 0;
}

void HeldOutput::restart() {
  used_ = 0;
  if (blocks_.size() > 1) blocks_.resize(1);
  if (!blocks_.empty()) blocks_.front().clear();
  blockBytes_ = 0;
  spilling_ = false;
  fastEnd_ = refusal_.empty() && memory_ ? ready_ : 0;
  if (file_) file_->clear();
}

void HeldOutput::release() {
  if (refusal_.empty()) {
    printer_.own(std::string_view(memory_.get(), used_));
    if (file_ && file_->size() > 0) {
      const auto block = std::make_unique_for_overwrite<char[]>(kFileBlock);
      for (std::size_t at = 0; at < file_->size();) {
        const std::size_t n = file_->readAt(at, block.get(), kFileBlock);
        if (n == 0) break;  // only when the file cannot be read back
        printer_.own(std::string_view(block.get(), n));
        at += n;
      }
    }
    for (const std::string& block : blocks_) printer_.own(block);
  }
  memory_.reset();
  ready_ = 0;
  used_ = 0;
  std::vector<std::string>().swap(blocks_);
  blockBytes_ = 0;
  spilling_ = false;
  fastEnd_ = 0;
  file_.reset();
}

}  // namespace tovran
