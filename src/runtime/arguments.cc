/*
 * Keeps the argument vector given at start-up and answers lookups into it, falling back to null or
 * a built-in name.
 */
#include "runtime/arguments.h"

namespace {

int32_t argument_count = 0;
char** argument_vector = nullptr;

}  // namespace

void Record_arguments(int32_t count, char** vector) {
  argument_count = count;
  argument_vector = vector;
}

const char* Argument_text(int32_t k) {
  if (k < 0 || k >= argument_count || argument_vector == nullptr) return nullptr;
  return argument_vector[k];
}

const char* Program_name() {
  const char* name = Argument_text(0);
  return name != nullptr ? name : "exhibgen";
}
