// Reading JSON text into plain structs.
//
// A record type declares its members with a free function found by
// argument-dependent lookup, declared right after the struct:
//
//   struct Server { std::string ID; std::int64_t BasePingMs = 0; };
//   constexpr auto jsonFields(const Server*) {
//     return std::make_tuple(json::field("id", &Server::ID),
//                            json::field("base_ping_ms", &Server::BasePingMs));
//   }
//
// Member types: std::string, std::int64_t, double, bool, records,
// std::vector of any of these, and "custom string" types T for which
// `bool decodeJsonString(std::string_view text, T& out)` is found by
// argument-dependent lookup (the text is the decoded JSON string; false
// means the text does not fit T).
//
// How a body is read:
//  - The text must be exactly one JSON value with optional white space
//    around it. It may arrive in pieces of any size (json::Decoder): the
//    record is filled as they are read, and only a well-formed text is
//    handed over; a malformed body leaves the caller's record as it was.
//    A leading byte order mark, a NUL byte or nesting deeper than 10000
//    arrays/objects is malformed.
//  - A key matches the field with exactly that key; failing that, the
//    first field whose key is equal under simple case folding. Other keys
//    are skipped. A repeated key decodes into the same member again (a
//    nested record merges; a list is replaced).
//  - null or a missing key leaves a member as it is; null for a list
//    empties it; null as a list element gives a default element.
//  - A value of the wrong JSON type leaves its member as it is, and the
//    rest is still read; DecodeResult::typesMatched is then false.
//  - Integers must be whole numbers without fraction or exponent that fit
//    std::int64_t. Doubles take any number that does not overflow (one
//    too small to represent reads as zero).
//  - In strings, each byte that is not part of well-formed UTF-8 and each
//    unpaired surrogate escape becomes U+FFFD.
#pragma once

#include <string_view>
#include <utility>

#include "json/fields.hpp"
#include "json/reader.hpp"

namespace tovran::json {

// Reads one JSON text, given in pieces, into a fresh record.
//
//   json::Decoder<Profile> decoder;
//   while (...) decoder.feed(piece);
//   json::DecodeResult result = decoder.finish(profile);
template <class R>
class Decoder {
  static_assert(detail::Record<R>, "Decoder needs a record type with jsonFields");

 public:
  Decoder() = default;
  // Roads::Plain: without the shortcuts, for the checks that compare them.
  explicit Decoder(detail::Roads roads)
      : reader_{detail::Target{&fresh_, &detail::typeOps<R>}, roads} {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Reads the next piece; false once the text is known to be malformed,
  // after which further pieces are ignored.
  bool feed(std::string_view piece) { return reader_.feed(piece); }

  // The text has ended. When it is well-formed, the record read is moved
  // into `record`, which is otherwise left as it was.
  DecodeResult finish(R& record) {
    DecodeResult result = reader_.finish();
    if (result.wellFormed) record = std::move(fresh_);
    return result;
  }

 private:
  R fresh_{};
  detail::Reader reader_{detail::Target{&fresh_, &detail::typeOps<R>}};
};

// Reads `text` whole: one piece, then its end.
template <class R>
DecodeResult decode(std::string_view text, R& record) {
  Decoder<R> decoder;
  decoder.feed(text);
  return decoder.finish(record);
}

}  // namespace tovran::json
