// A long string is built once: in the reader's buffer, which grows by
// steps of 32 MiB rather than doubling once it is long, and is then handed to its
// member rather than copied, so that reader and record do not hold it
// twice.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <string>

#include "json/binding.hpp"
#include "records.hpp"

namespace tovran::json::testing {
namespace {

#if !defined(TOVRAN_SANITIZE_BUILD)
// Bytes the allocator has handed out and not had back.
std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
#endif

TEST(DecodeLongString, HeldOnceAndWithinAStepOfItsLength) {
#if defined(TOVRAN_SANITIZE_BUILD)
  GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2";
#else
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Lengths just past a power of two (where doubling would overshoot the
  // most) and just below a 64 MiB answer's cap.
  for (const std::size_t length : {33 * kMiB, 63 * kMiB}) {
    SCOPED_TRACE(length);
    std::string body = "{\"value\":\"";
    body.append(length, 'a');
    body.replace(body.size() - 1, 1, "\\u00e9");  // an escape: the text is the reader's own
    body += "\"}";
    const std::size_t before = heapInUse();
    Text record;
    {
      Decoder<Text> decoder;
      for (std::size_t at = 0; at < body.size(); at += 16384) {
        ASSERT_TRUE(decoder.feed(std::string_view(body).substr(at, 16384)));
      }
      ASSERT_TRUE(decoder.finish(record).ok());
      // The decoder still alive: its buffer and the record hold the text once.
      const std::size_t held = heapInUse() - before;
      EXPECT_LT(held, length + 33 * kMiB);
    }
    EXPECT_EQ(record.value.size(), length + 1);
    EXPECT_EQ(record.value.substr(length - 1), "\xC3\xA9");
    EXPECT_LE(record.value.capacity(), length + 32 * kMiB);
    EXPECT_LE(record.value.capacity(), 64 * kMiB);
  }
#endif
}

}  // namespace
}  // namespace tovran::json::testing
