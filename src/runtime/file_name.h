// How a bound name becomes the name that is opened.
#ifndef EXHIBGEN_RUNTIME_FILE_NAME_H_
#define EXHIBGEN_RUNTIME_FILE_NAME_H_

#include <cstdint>

// Rewrites the first LENGTH bytes of NAME in place and returns the new
// length, never more than LENGTH. The same rule holds on every platform:
// while more than one character is left, a trailing "/", "\" or ":" is
// dropped, except that a name of at most three characters whose second is
// ":" (a drive prefix such as "C:" or "C:\") stays whole. Then every "/"
// becomes SEPARATOR, the platform's directory separator.
int32_t Strip_name(char* name, int32_t length, char separator);

// True for the names that stand for standard output: "" and "-".
bool Names_standard_output(const char* name);

#endif  // EXHIBGEN_RUNTIME_FILE_NAME_H_
