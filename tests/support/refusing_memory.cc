// The allocator of the test-only program variant: it refuses the request
// whose number (counting from 1) is in EXHIBGEN_REFUSE_REQUEST.
#include <cstdlib>

#include "platform/platform.h"

namespace {

long requests = 0;

}  // namespace

void* Platform_allocate(size_t size) {
  static const char* chosen = std::getenv("EXHIBGEN_REFUSE_REQUEST");
  ++requests;
  if (chosen != nullptr && std::atol(chosen) == requests) return nullptr;
  return std::malloc(size);
}

void Platform_free(void* memory) { std::free(memory); }
