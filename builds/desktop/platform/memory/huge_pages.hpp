// A hint for long buffers (a response body, rows held before printing):
// the kernel may back them with huge pages, which takes most of the page
// faults out of filling tens of megabytes. Only a hint: nothing changes
// where it is not supported.
#pragma once

#include <cstddef>

namespace tovran {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(void* data, std::size_t bytes);

}  // namespace tovran
