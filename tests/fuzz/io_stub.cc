// The I/O half of the platform for the fuzz targets: nothing is opened and
// every write is accepted and dropped. Memory comes from the real
// allocator (src/platform/memory.cc).
#include <cstdlib>

#include "platform/platform.h"

void Platform_start() {}

int32_t Platform_open(const char*, bool) { return -1; }

int32_t Platform_write(int32_t, const char*, int32_t count) { return count; }

bool Platform_close(int32_t) { return true; }

const char* Platform_error_text() { return "no I/O in the fuzz targets"; }

bool Platform_is_directory(const char*) { return false; }

uint64_t Platform_code_offset(const void* address) { return reinterpret_cast<uintptr_t>(address); }

void Platform_exit(int status) { std::exit(status); }
