// How a bound name becomes the name that is opened.
#ifndef EXHIBGEN_RUNTIME_FILE_NAME_H_
#define EXHIBGEN_RUNTIME_FILE_NAME_H_

#include <cstdint>

#include "platform/platform.h"

// Rewrites the first LENGTH bytes of NAME in place and returns the new
// length, never more than LENGTH. Trailing separators are dropped while
// more than one character is left: "/" for kPosix_names; "/", "\" and ":"
// for kWindows_names, where a name of at most three characters whose second
// is ":" (a drive prefix such as "C:" or "C:\") stays whole and every
// remaining "/" becomes "\".
int32_t Strip_name(char* name, int32_t length, Name_syntax syntax);

// True for the names that stand for standard output: "" and "-".
bool Names_standard_output(const char* name);

#endif  // EXHIBGEN_RUNTIME_FILE_NAME_H_
