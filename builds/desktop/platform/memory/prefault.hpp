// A hint for long buffers (the rows held before printing): their pages
// made ready for writing in steps rather than one page fault at a time,
// which takes most of the faults' cost out of filling megabytes. Only a
// hint: nothing changes where it is not supported.
#pragma once

#include <cstddef>

namespace tovran {

// Asks for the pages of [data, data + bytes) to be made ready for writing
// now, in one step, rather than one fault at a time as they are first
// written.
void prefaultForWriting(void* data, std::size_t bytes);

}  // namespace tovran
