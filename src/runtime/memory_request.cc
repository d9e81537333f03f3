/*
 * Wraps the platform allocator so that a refused request of nonzero size ends the run with error
 * 853; bookkeeping requests bracket the same call with the call-site marker.
 */
#include "runtime/memory_request.h"

#include <cstdint>

#include "platform/platform.h"
#include "runtime/call_site.h"
#include "runtime/runtime_error.h"

void* Request_memory(size_t size) {
  void* memory = Platform_allocate(size);
  if (memory == nullptr && size != 0) {
    Raise_runtime_error(kOut_of_heap, static_cast<int32_t>(size));
  }
  return memory;
}

void Release_memory(void* memory) { Platform_free(memory); }

void* Request_bookkeeping_memory(size_t size) {
  // The state taken here goes back to End_bookkeeping only after a granted request, since a
  // refusal never returns.
  const uint64_t saved = Begin_bookkeeping();
  void* memory = Request_memory(size);
  End_bookkeeping(saved);
  return memory;
}
