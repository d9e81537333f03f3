// The process's argument vector, recorded at start-up.
#ifndef EXHIBGEN_RUNTIME_ARGUMENTS_H_
#define EXHIBGEN_RUNTIME_ARGUMENTS_H_

#include <cstdint>

// Records the vector that the process received; nothing changes it later.
void Record_arguments(int32_t count, char** vector);

// Element K of the recorded vector, or null (an absent text, read as the
// empty text) when K is beyond it or nothing has been recorded yet.
const char* Argument_text(int32_t k);

// The name the program was started by, unchanged, for report lines; a
// built-in name before the vector is recorded.
const char* Program_name();

#endif  // EXHIBGEN_RUNTIME_ARGUMENTS_H_
