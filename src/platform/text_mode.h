// Text mode for handles that write bytes unchanged: every line feed goes
// out as carriage return and line feed. Used by the POSIX platform, whose
// handles have no text mode of their own; kept apart from the system
// calls so that its arithmetic can be tested alone.
#ifndef EXHIBGEN_PLATFORM_TEXT_MODE_H_
#define EXHIBGEN_PLATFORM_TEXT_MODE_H_

#include <cstdint>

// Expands BYTES[0..COUNT) into OUT, whose room is CAPACITY bytes (at least
// 2), as far as whole bytes fit. RETURN_OUT says that BYTES starts with a
// line feed whose carriage return has gone out already: it expands to the
// line feed alone. Returns the number of BYTES expanded and sets MADE to
// the number of bytes put into OUT.
int32_t Expand_line_feeds(const char* bytes, int32_t count, bool return_out, char* out,
                          int32_t capacity, int32_t& made);

// Which of BYTES[0..COUNT), expanded as above, the stream holds after it
// took the first ACCEPTED bytes of the expansion.
struct Text_mode_progress {
  int32_t written;  // bytes of BYTES that went out whole
  bool return_out;  // BYTES[written] is a line feed whose carriage return went out
};
Text_mode_progress Text_mode_written(const char* bytes, int32_t count, bool return_out,
                                     int64_t accepted);

#endif  // EXHIBGEN_PLATFORM_TEXT_MODE_H_
