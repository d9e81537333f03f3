#include "runtime/arguments.h"

#include <cstring>

#include "runtime/runtime_error.h"

namespace {

int32_t argument_count = 0;
char** argument_vector = nullptr;
char** environment_copy = nullptr;

}  // namespace

void Record_arguments(int32_t count, char** vector) {
  argument_count = count;
  argument_vector = vector;
}

void Copy_environment(char** environment) {
  // One request holds the pointer table (null-terminated) and the texts.
  size_t entries = 0;
  size_t text_bytes = 0;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    ++entries;
    text_bytes += std::strlen(*entry) + 1;
  }
  size_t table_bytes = (entries + 1) * sizeof(char*);
  auto* copy = static_cast<char**>(Request_memory(table_bytes + text_bytes));
  char* text = reinterpret_cast<char*>(copy) + table_bytes;
  for (size_t k = 0; k < entries; ++k) {
    size_t size = std::strlen(environment[k]) + 1;
    std::memcpy(text, environment[k], size);
    copy[k] = text;
    text += size;
  }
  copy[entries] = nullptr;
  environment_copy = copy;
}

const char* Argument_text(int32_t k) {
  if (k < 0 || k >= argument_count || argument_vector == nullptr) return nullptr;
  return argument_vector[k];
}

const char* Program_name() {
  const char* name = Argument_text(0);
  return name != nullptr ? name : "exhibgen";
}
