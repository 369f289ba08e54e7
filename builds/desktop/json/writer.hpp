// Writing JSON text: string literals and flat objects of strings.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovran::json {

// `s` as a JSON string literal. Escaped: " and \ with a backslash; \b \f
// \n \r \t; other characters below U+0020 as \u00XX (lower-case hex);
// < > & as \u003c \u003e \u0026; U+2028 and U+2029 as \u2028 \u2029; each
// byte that is not part of well-formed UTF-8 as \ufffd. Everything else
// is copied as it is.
std::string quote(std::string_view s);

// A compact JSON object whose members are the given key/value texts, both
// written as strings with quote(), in byte-wise sorted key order, with no
// white space and no final line feed.
std::string writeObject(std::vector<std::pair<std::string, std::string>> members);

}  // namespace tovran::json
