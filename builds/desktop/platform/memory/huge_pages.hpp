// A hint for long buffers (a response body, rows held before printing):
// the kernel may back them with huge pages, which takes most of the page
// faults out of filling tens of megabytes. Only a hint: nothing changes
// where it is not supported.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace tovran {

// The size of a huge page, and of the alignment that lets a buffer's first
// bytes be one.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(void* data, std::size_t bytes);

struct HugeAlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kHugePage}); }
};
// `bytes` of memory aligned to kHugePage, left as the kernel gives it (no
// page is touched until it is written).
using HugeAlignedBuffer = std::unique_ptr<char[], HugeAlignedDelete>;
inline HugeAlignedBuffer allocateHugeAligned(std::size_t bytes) {
  return HugeAlignedBuffer(static_cast<char*>(::operator new[](bytes, std::align_val_t{kHugePage})));
}

// Asks for the pages of [data, data + bytes) to be made ready for writing
// now, in one step, rather than one fault at a time as they are first
// written. Only a hint: nothing changes where it is not supported.
void prefaultForWriting(void* data, std::size_t bytes);

}  // namespace tovran
