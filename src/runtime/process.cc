#include "runtime/process.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/arguments.h"
#include "runtime/exit_list.h"
#include "runtime/memory_request.h"
#include "runtime/runtime_error.h"
#include "runtime/text_file.h"

namespace {

char** environment_copy = nullptr;

// Copies ENVIRONMENT into one memory request: the null-terminated pointer
// table, then the texts. Nothing reads the copy; the request is part of
// start-up, and its size is what the report line of its refusal prints.
void Copy_environment(char** environment) {
  size_t entries = 0;
  size_t text_bytes = 0;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    ++entries;
    text_bytes += std::strlen(*entry) + 1;
  }
  const size_t table_bytes = (entries + 1) * sizeof(char*);
  auto* copy = static_cast<char**>(Request_memory(table_bytes + text_bytes));
  char* text = reinterpret_cast<char*>(copy) + table_bytes;
  for (size_t k = 0; k < entries; ++k) {
    const size_t size = std::strlen(environment[k]) + 1;
    std::memcpy(text, environment[k], size);
    copy[k] = text;
    text += size;
  }
  copy[entries] = nullptr;
  environment_copy = copy;
}

}  // namespace

void Initialise_runtime(int32_t count, char** vector, char** environment) {
  Platform_start();
  Initialise_runtime_errors();
  Initialise_text_output();
  Record_arguments(count, vector);
  Copy_environment(environment);
}

void Finalise_program() { Run_exit_list(); }
