// Memory requests: the only way the run-time support obtains memory, for
// its own bookkeeping (at-exit entries, bindings, the open-files list,
// recorded failures, the copy of the environment). The program's own data
// is static.
#ifndef EXHIBGEN_RUNTIME_MEMORY_REQUEST_H_
#define EXHIBGEN_RUNTIME_MEMORY_REQUEST_H_

#include <cstddef>

// Memory from the platform's allocator. A refusal of any size but 0 raises
// run-time error 853 with the size, which the report line prints.
void* Request_memory(size_t size);
void Release_memory(void* memory);

// Request_memory for the run-time support's own bookkeeping: a refusal
// reports the bookkeeping marker as its call site.
void* Request_bookkeeping_memory(size_t size);

#endif  // EXHIBGEN_RUNTIME_MEMORY_REQUEST_H_
