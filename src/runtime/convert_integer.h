// Text to Integer, as the command line's seed and count are read.
//
// Syntax: optional blanks (space, tab, line feed), an optional sign "+" or
// "-" directly before the number, then decimal digits; with
// kAllow_dollar_hex a "$" introduces hexadecimal digits, and with
// kAllow_base_prefix "b#digits" gives digits in base b (2..36, once).
// Digits wrap silently modulo 2^64 and the stored value is the low 32 bits,
// i.e. the text's exact value reduced modulo 2^32.
#ifndef EXHIBGEN_RUNTIME_CONVERT_INTEGER_H_
#define EXHIBGEN_RUNTIME_CONVERT_INTEGER_H_

#include <cstdint>

inline constexpr int32_t kAllow_base_prefix = 4;
inline constexpr int32_t kAllow_dollar_hex = 8;

// Converts the first LENGTH bytes of CHARS (no byte after them is read) and
// always stores into DESTINATION: the value, or 0 when the text is
// malformed. Returns 0 when the whole text was used; otherwise a 1-based
// position: LENGTH when one character followed the number as the text's
// last (that value is still stored), LENGTH + 1 when the text ended too
// early, and else the position just after the offending character.
int32_t Convert_integer(const char* chars, int32_t length, int32_t options, int32_t& destination);

#endif  // EXHIBGEN_RUNTIME_CONVERT_INTEGER_H_
