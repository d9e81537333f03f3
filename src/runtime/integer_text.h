// Decimal rendering of an Integer, shared by text output and error reports.
#ifndef EXHIBGEN_RUNTIME_INTEGER_TEXT_H_
#define EXHIBGEN_RUNTIME_INTEGER_TEXT_H_

#include <cstdint>

inline constexpr int32_t kInteger_text_capacity = 11;  // "-2147483648"

// Writes VALUE's shortest decimal form (a minus sign directly before the
// digits of a negative value, no padding) to OUT and returns its length.
int32_t Render_integer(int32_t value, char* out);

#endif  // EXHIBGEN_RUNTIME_INTEGER_TEXT_H_
