// The report line of a run-time error, one line on standard error:
//   NAME: TEXT (error #NUMBER at DIGITS)
// NAME is the program's name as it was started; "TEXT (error #NUMBER at
// DIGITS)" is the message, cut to 2048 characters.
#ifndef EXHIBGEN_RUNTIME_REPORT_LINE_H_
#define EXHIBGEN_RUNTIME_REPORT_LINE_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "runtime/bounded_string.h"

inline constexpr int32_t kMessage_capacity = 2048;
using Error_message = Bounded_string<kMessage_capacity>;

// The longest report line: it goes to the platform in one write.
inline constexpr size_t kReport_line_capacity = kLargest_write;

// Makes MESSAGE from TEXT, whose first "%" becomes VALUE in decimal, and
// " (error #NUMBER at DIGITS)", where DIGITS are ADDRESS less one, modulo
// 2^32, in lower-case hexadecimal without leading zeros. Each part is cut
// at the message's capacity.
void Compose_message(Error_message& message, const char* text, int32_t value, int32_t number,
                     uint64_t address);

// Puts NAME, ": ", the LENGTH bytes of MESSAGE and a line feed into LINE,
// which holds kReport_line_capacity bytes, and returns the line's length.
// No platform passes a name that does not fit; one would be cut.
size_t Compose_report_line(char* line, const char* name, const char* message, int32_t length);

// Writes the report line of MESSAGE under the program's name to standard
// error, in one write and without requesting memory. Failures are ignored.
void Write_report_line(const char* message, int32_t length);

#endif  // EXHIBGEN_RUNTIME_REPORT_LINE_H_
