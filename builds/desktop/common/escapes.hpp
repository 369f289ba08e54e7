// Every escape the program writes in place of a byte it must not show as
// it is: the printer's masking of outside values on a terminal, the
// quoting of values inside failure texts, and the naming of one byte in
// the URL checker's messages. The visible forms are fixed here and only
// here. On a terminal:
//   \xNN (lower-case)  a control byte 0x00-0x1F or 0x7F
//   \u00NN             a C1 control U+0080-U+009F
//   \xNN (upper-case)  a byte that is not part of well-formed UTF-8
// In a failure text, \t, \n and \r, and \xNN (lower-case) for any other
// control byte and for a byte that is not part of well-formed UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovran::escapes {

// Appends `value` to `out` as the printer shows an outside value on a
// terminal: TAB and LF stay, other controls, C1 controls and stray bytes
// become escapes; everything else is copied.
void appendMasked(std::string& out, std::string_view value);

// Where a slice of `text` meant to end at `mark` ends instead so that it
// cuts no UTF-8 sequence short (masking the two halves apart would show
// each as bytes that are not UTF-8): past the continuation bytes that the
// sequence begun before `mark` still takes, at most its own length.
std::size_t sliceEnd(std::string_view text, std::size_t mark);

// `value` as one clean line inside double quotes of a failure text: TAB,
// LF and CR as \t, \n and \r, other controls and stray bytes as \xNN,
// quotation marks and backslashes behind a backslash.
std::string quotedInMessage(std::string_view value);

// One byte named in a message: itself in double quotes when it is
// printable ASCII, else 0xNN.
std::string describeByte(char c);

// Masking makes a value at most this many times longer (one byte becomes
// four: \xNN), so printed text is at most this many times its size.
inline constexpr std::size_t kMaskedGrowth = 4;

}  // namespace tovran::escapes
