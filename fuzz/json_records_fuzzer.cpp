// JSON binding of every record the program reads from outside: the
// account service's answers and the session file. The first input byte
// picks the record type, the rest is the body.
//
// Properties:
//  - decoding returns a result, never throws;
//  - a body that is not well-formed leaves the record exactly as it was
//    (a fresh record stays default, a filled one keeps its values) and
//    says why;
//  - a well-formed body gives the same record whatever the record held
//    before, and an error text exactly when a type did not match;
//  - every string member of a decoded record is valid UTF-8;
//  - writing the decoded values back as JSON (strings through
//    json::quote) and decoding that gives the same values.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "account_service/replies.hpp"
#include "common/text.hpp"
#include "json/binding.hpp"
#include "property.hpp"
#include "record_walk.hpp"
#include "session/session.hpp"

namespace tovran::fuzz {
namespace {

template <class R>
json::DecodeResult decodeOrAbort(std::string_view text, R& record) {
  try {
    return json::decode(text, record);
  } catch (const std::exception& e) {
    violated("json::decode does not throw", e.what());
  } catch (...) {
    violated("json::decode does not throw", "a non-standard exception");
  }
}

template <class R>
void checkRecord(std::string_view text, std::string_view typeName) {
  const auto context = [&] { return std::string(typeName) + " from " + printable(text); };

  R fresh{};
  const json::DecodeResult result = decodeOrAbort(text, fresh);

  R filled{};
  fillNonDefault(filled);
  const R filledBefore = filled;
  const json::DecodeResult again = decodeOrAbort(text, filled);
  require(again.wellFormed == result.wellFormed && again.typesMatched == result.typesMatched &&
              again.error == result.error,
          "the result does not depend on what the record held", context);

  if (!result.wellFormed) {
    require(sameValue(fresh, R{}), "a malformed body leaves a fresh record default", context);
    require(sameValue(filled, filledBefore), "a malformed body leaves a filled record as it was",
            context);
    require(!result.error.empty(), "a malformed body comes with an error text", context);
    return;
  }
  require(sameValue(fresh, filled), "a well-formed body gives the same record whatever it held",
          context);
  require(result.typesMatched == result.error.empty(),
          "an error text exactly when a member had the wrong type",
          [&] { return context() + "\nerror: " + printable(result.error); });

  forEachString(fresh, std::string(), [&](const std::string& path, const std::string& value) {
    require(text::isValidUtf8(value), "decoded strings are valid UTF-8",
            [&] { return context() + "\nmember " + path + " = " + printable(value); });
  });

  std::string written;
  require(appendJson(written, fresh), "decoded values can be written back", context);
  R reread{};
  const json::DecodeResult second = decodeOrAbort(written, reread);
  require(second.ok(), "the written-back record decodes", [&] {
    return context() + "\nwritten: " + printable(written) + "\nerror: " + second.error;
  });
  require(sameValue(fresh, reread), "the written-back record decodes to the same values",
          [&] { return context() + "\nwritten: " + printable(written); });
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovran;
  using namespace tovran::account_service;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      fuzz::checkRecord<LoginResponse>(body, "LoginResponse");
      break;
    case 1:
      fuzz::checkRecord<UserProfileResponse>(body, "UserProfileResponse");
      break;
    case 2:
      fuzz::checkRecord<ServerResponse>(body, "ServerResponse");
      break;
    case 3:
      fuzz::checkRecord<SessionResponse>(body, "SessionResponse");
      break;
    case 4:
      fuzz::checkRecord<DenialResponse>(body, "DenialResponse");
      break;
    default:
      fuzz::checkRecord<LocalSession>(body, "LocalSession");
      break;
  }
  return 0;
}
