/*
 * Shared platform allocator: requests and releases go straight to malloc and free.
 */
#include <cstdlib>

#include "platform/platform.h"

void* Platform_allocate(size_t size) { return std::malloc(size); }

void Platform_free(void* memory) { std::free(memory); }
