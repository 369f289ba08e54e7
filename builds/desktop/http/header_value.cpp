/*
 * Tests a value byte by byte for control characters.
 */
#include "http/header_value.hpp"

#include <algorithm>

namespace tovran::http {

bool mayStandInHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Unsigned, or bytes from 0x80 could compare below 0x20.
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

}  // namespace tovran::http
