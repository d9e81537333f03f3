/*
 * Trims trailing separators from a bound name while keeping a drive prefix, and turns each slash
 * into the platform separator; also tells which names mean standard output.
 */
#include "runtime/file_name.h"

namespace {

bool Is_trailing_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

int32_t Strip_name(char* name, int32_t length, char separator) {
  while (length > 1 && Is_trailing_separator(name[length - 1])) {
    // For "C:\" (length 3, second character ':') the loop stops, so the prefix stays whole.
    if (length <= 3 && name[1] == ':') break;
    --length;
  }
  for (int32_t k = 0; k < length; ++k) {
    if (name[k] == '/') name[k] = separator;
  }
  return length;
}

bool Names_standard_output(const char* name) {
  return name[0] == '\0' || (name[0] == '-' && name[1] == '\0');
}
