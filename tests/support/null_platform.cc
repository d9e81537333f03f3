/*
 * Answers every platform call without reaching the operating system: opening always gives handle
 * 3, closing always succeeds, no name is a directory, and each write reports all its bytes
 * accepted while adding to the two counters.
 */
#include "support/null_platform.h"

#include <cstdlib>

#include "platform/platform.h"

int64_t Null_platform_write_calls = 0;
int64_t Null_platform_written_bytes = 0;

void Platform_start() {}

int32_t Platform_open(const char*, bool) { return 3; }

int32_t Platform_write(int32_t, const char*, int32_t count) {
  ++Null_platform_write_calls;
  Null_platform_written_bytes += count;
  return count;
}

bool Platform_close(int32_t) { return true; }

const char* Platform_error_text() { return "null platform"; }

bool Platform_is_directory(const char*) { return false; }

uint64_t Platform_code_offset(const void* address) { return reinterpret_cast<uintptr_t>(address); }

void Platform_exit(int status) { std::exit(status); }
