// Reading a text in pieces: whatever the cuts, the result is the one of
// the whole text.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/binding.hpp"

namespace tovran::json::testing {

// Offsets at which `text` is cut; each piece is fed on its own.
using Cuts = std::vector<std::size_t>;

inline Cuts everyByte(std::string_view text) {
  Cuts cuts;
  for (std::size_t i = 1; i < text.size(); ++i) cuts.push_back(i);
  return cuts;
}

// Feeds the pieces of `text` between `cuts` to `feed`.
template <class F>
void feedPieces(std::string_view text, const Cuts& cuts, F&& feed) {
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    feed(text.substr(at, cut - at));
    at = cut;
  }
  feed(text.substr(at));
}

template <class R>
DecodeResult decodeInPieces(std::string_view text, const Cuts& cuts, R& record,
                            detail::Roads roads = detail::Roads::Shortcuts) {
  Decoder<R> decoder(roads);
  feedPieces(text, cuts, [&](std::string_view piece) { decoder.feed(piece); });
  return decoder.finish(record);
}

// Byte by byte, cut in two at every point (up to a length where that gets
// slow; then at a spread of points), and whole by the plain roads alone,
// `text` reads as it does whole with the shortcuts: the same result, error
// text included, and the same record.
template <class R>
void expectSameInPieces(std::string_view text, const R& before) {
  R whole = before;
  const DecodeResult expected = decode(text, whole);
  std::vector<Cuts> ways = {everyByte(text)};
  const std::size_t step = text.size() <= 2000 ? 1 : text.size() / 500;
  for (std::size_t cut = 0; cut <= text.size(); cut += step) ways.push_back({cut});
  ways.emplace_back();  // whole, by the plain roads
  for (const Cuts& cuts : ways) {
    R record = before;
    const bool plain = cuts.empty();
    const DecodeResult got =
        decodeInPieces(text, cuts, record, plain ? detail::Roads::Plain : detail::Roads::Shortcuts);
    const std::string how = plain              ? std::string("by the plain roads")
                            : cuts.size() == 1 ? "cut at " + std::to_string(cuts[0])
                                               : std::string("byte by byte");
    ASSERT_EQ(got.wellFormed, expected.wellFormed) << how << ": " << got.error;
    ASSERT_EQ(got.typesMatched, expected.typesMatched) << how << ": " << got.error;
    ASSERT_EQ(got.error, expected.error) << how;
    ASSERT_TRUE(record == whole) << how;
  }
}

}  // namespace tovran::json::testing
