// The UTF-8 text helpers and json::quote, on arbitrary bytes. The first
// input byte is a padding width, the rest is the text.
//
// Properties:
//  - padRight never cuts: the result starts with the text, then only
//    spaces, and has max(code points, width) code points;
//  - toUpper and toLower give valid UTF-8 with as many code points as the
//    text;
//  - trimSpace returns a piece of the text itself, what it cut off is all
//    white space, and what it kept neither starts nor ends with a
//    well-formed white-space character;
//  - json::quote gives valid UTF-8 without raw control characters,
//    < > & U+2028 or U+2029, and `{"k":<quoted>}` decodes to
//    repairUtf8(text);
//  - equalFold is reflexive and symmetric (the text split at its first
//    NUL gives the pair).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/text.hpp"
#include "json/binding.hpp"
#include "json/writer.hpp"
#include "property.hpp"

namespace tovran::fuzz {

// A record with one string member, to read a quoted string back.
struct OneString {
  std::string k;
};

constexpr auto jsonFields(const OneString*) {
  return std::make_tuple(json::field("k", &OneString::k));
}

namespace {

// True when `s` decodes entirely into well-formed white-space characters.
bool allSpace(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decodeUtf8(s.substr(i));
    if (!d.valid || !text::isUnicodeSpace(d.codePoint)) return false;
    i += d.length;
  }
  return true;
}

// True when `s` ends with a well-formed white-space character that is a
// whole code point of `s` (decoding from the start).
bool endsWithSpace(std::string_view s) {
  bool last = false;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decodeUtf8(s.substr(i));
    last = d.valid && text::isUnicodeSpace(d.codePoint);
    i += d.length;
  }
  return last;
}

void checkPadding(std::string_view s, std::size_t width) {
  const std::string padded = text::padRight(s, width);
  const std::size_t n = text::codePointCount(s);
  const auto context = [&] { return printable(s) + " width " + std::to_string(width); };
  require(padded.starts_with(s) && padded.find_first_not_of(' ', s.size()) == std::string::npos,
          "padRight keeps the text and adds only spaces", context);
  require(text::codePointCount(padded) == (n > width ? n : width),
          "padRight reaches the width and never cuts", context);
}

void checkCase(std::string_view s) {
  const std::size_t n = text::codePointCount(s);
  const std::string upper = text::toUpper(s);
  const std::string lower = text::toLower(s);
  for (const std::string* mapped : {&upper, &lower}) {
    require(text::isValidUtf8(*mapped) && text::codePointCount(*mapped) == n,
            "case mapping gives valid UTF-8 with the same number of code points", [&] {
              return (mapped == &upper ? "toUpper(" : "toLower(") + printable(s) +
                     ") = " + printable(*mapped);
            });
  }
}

void checkTrim(std::string_view s) {
  const std::string_view t = text::trimSpace(s);
  const auto context = [&] { return printable(s) + " trimmed to " + printable(t); };
  const bool inside =
      t.empty() || (t.data() >= s.data() && t.data() + t.size() <= s.data() + s.size());
  require(inside, "trimSpace returns a piece of its input", context);
  if (t.empty()) {
    require(allSpace(s), "trimSpace empties only white space", context);
    return;
  }
  const std::size_t begin = static_cast<std::size_t>(t.data() - s.data());
  require(allSpace(s.substr(0, begin)) && allSpace(s.substr(begin + t.size())),
          "trimSpace cuts off only white space", context);
  const text::Decoded first = text::decodeUtf8(t);
  require(!(first.valid && text::isUnicodeSpace(first.codePoint)) && !endsWithSpace(t),
          "trimSpace leaves no white space at either end", context);
}

void checkQuote(std::string_view s) {
  const std::string q = json::quote(s);
  const auto context = [&] { return printable(s) + " quoted as " + printable(q); };
  require(text::isValidUtf8(q), "quote gives valid UTF-8", context);
  bool raw = false;
  for (std::size_t i = 1; i + 1 < q.size(); ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    if (c < 0x20 || c == '<' || c == '>' || c == '&') raw = true;
  }
  raw = raw || q.find("\xE2\x80\xA8") != std::string::npos ||
        q.find("\xE2\x80\xA9") != std::string::npos;
  require(!raw, "quote leaves no control character, < > & U+2028 or U+2029 unescaped", context);

  const std::string body = "{\"k\":" + q + "}";
  OneString record;
  const json::DecodeResult result = json::decode(body, record);
  require(result.ok(), "a quoted string decodes",
          [&] { return context() + "\nerror: " + result.error; });
  require(record.k == text::repairUtf8(s), "a quoted string decodes to the repaired text",
          [&] { return context() + "\ndecoded " + printable(record.k); });
}

void checkFold(std::string_view s) {
  const std::size_t nul = s.find('\0');
  const std::string_view a = s.substr(0, nul);
  const std::string_view b = nul == std::string_view::npos ? std::string_view() : s.substr(nul + 1);
  require(text::equalFold(a, a) && text::equalFold(b, b), "equalFold is reflexive",
          [&] { return printable(a) + " " + printable(b); });
  require(text::equalFold(a, b) == text::equalFold(b, a), "equalFold is symmetric",
          [&] { return printable(a) + " " + printable(b); });
}

}  // namespace
}  // namespace tovran::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovran::fuzz;
  if (size == 0) return 0;
  const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
  checkPadding(s, data[0]);
  checkCase(s);
  checkTrim(s);
  checkQuote(s);
  checkFold(s);
  return 0;
}
