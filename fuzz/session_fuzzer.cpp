// The session file loader: the input is the whole text of the file.
//
// Properties:
//  - decodeSession yields a session or an error text, never both and
//    never neither;
//  - no session from text that is not well-formed JSON, and a session
//    exactly when the text binds to LocalSession without a type error;
//  - a loaded session has valid UTF-8 strings, encodeSession can write
//    it, and decoding what it wrote gives back the same fields; writing
//    that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "json/binding.hpp"
#include "property.hpp"
#include "session/rfc3339.hpp"
#include "session/session.hpp"

namespace tovran::fuzz {
namespace {

std::string describe(const LocalSession& s) {
  const std::optional<std::string> savedAt = formatRfc3339(s.SavedAt);
  return "accessToken=" + printable(s.AccessToken) + " userEmail=" + printable(s.UserEmail) +
         " userName=" + printable(s.UserName) + " plan=" + printable(s.Plan) +
         " savedAt=" + (savedAt ? *savedAt : std::string("(unwritable)"));
}

void checkSession(std::string_view text) {
  const auto context = [&] { return "session file " + printable(text); };
  const Result<LocalSession> loaded = decodeSession(text);
  require(loaded.ok() || !loaded.error().empty(), "a failed load says why", context);

  LocalSession probe{};
  const json::DecodeResult bound = json::decode(text, probe);
  require(bound.wellFormed || !loaded.ok(), "no session from malformed text", context);
  require(loaded.ok() == bound.ok(), "a session exactly when the text binds without a type error",
          [&] { return context() + "\nbinding error: " + printable(bound.error); });
  if (!loaded.ok()) return;

  const LocalSession& s = loaded.value();
  for (const std::string* field : {&s.AccessToken, &s.UserEmail, &s.UserName, &s.Plan}) {
    require(text::isValidUtf8(*field), "loaded strings are valid UTF-8",
            [&] { return context() + "\n" + describe(s); });
  }

  const Result<std::string> encoded = encodeSession(s);
  require(encoded.ok(), "a loaded session can be written",
          [&] { return context() + "\n" + describe(s); });
  const std::string& written = encoded.value();
  const Result<LocalSession> reread = decodeSession(written);
  require(reread.ok(), "the written session loads", [&] {
    return context() + "\nwritten: " + printable(written) + "\nerror: " + reread.error();
  });
  const LocalSession& r = reread.value();
  require(r.AccessToken == s.AccessToken && r.UserEmail == s.UserEmail &&
              r.UserName == s.UserName && r.Plan == s.Plan && r.SavedAt == s.SavedAt,
          "writing and loading again keeps every field", [&] {
            return context() + "\nwritten: " + printable(written) + "\nbefore: " + describe(s) +
                   "\nafter:  " + describe(r);
          });
  const Result<std::string> again = encodeSession(r);
  require(again.ok() && again.value() == written, "writing a reloaded session gives the same text",
          [&] { return context() + "\nwritten: " + printable(written); });
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovran::fuzz::checkSession(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
