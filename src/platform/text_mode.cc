/*
 * Expands the line feeds of one write into carriage return and line feed, then maps the count of
 * expanded bytes the stream took back to whole input bytes, noting a line end split after its
 * carriage return.
 */
#include "platform/text_mode.h"

int32_t Expand_line_feeds(const char* bytes, int32_t count, bool return_out, char* out,
                          int32_t capacity, int32_t& made) {
  int32_t taken = 0;
  made = 0;
  for (; taken < count; ++taken) {
    const char c = bytes[taken];
    // A leading line feed whose carriage return already went out expands to the line feed alone.
    if (c == '\n' && !(taken == 0 && return_out)) {
      if (capacity - made < 2) break;
      out[made++] = '\r';
    } else if (capacity - made < 1) {
      break;
    }
    out[made++] = c;
  }
  return taken;
}

Text_mode_progress Text_mode_written(const char* bytes, int32_t count, bool return_out,
                                     int64_t accepted) {
  int32_t written = 0;
  for (; written < count; ++written) {
    const bool whole_line_end = bytes[written] == '\n' && !(written == 0 && return_out);
    const int64_t cost = whole_line_end ? 2 : 1;
    if (accepted < cost) {
      // Half of a line end went out: its carriage return.
      return {written, (whole_line_end && accepted == 1) || (written == 0 && return_out)};
    }
    accepted -= cost;
  }
  return {written, false};
}
