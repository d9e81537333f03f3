/*
 * Tracks one call site across nested run-time operations: only the outermost entry records it,
 * bookkeeping swaps in a marker for its span, and taking the site resets everything.
 */
#include "runtime/call_site.h"

#include "platform/platform.h"

namespace {

struct Call_site_state {
  uint64_t call_site;  // 0 when none is recorded
  int32_t depth;       // run-time operations in progress
};

Call_site_state state;

}  // namespace

void Enter_runtime_operation(const void* return_address) {
  if (state.depth++ == 0) state.call_site = Platform_code_offset(return_address);
}

void Leave_runtime_operation() {
  if (--state.depth == 0) state.call_site = 0;
}

uint64_t Begin_bookkeeping() {
  const uint64_t saved = state.call_site;
  state.call_site = kBookkeeping_marker;
  return saved;
}

void End_bookkeeping(uint64_t saved) { state.call_site = saved; }

uint64_t Take_call_site() {
  const uint64_t call_site = state.call_site;
  // Clears the depth too, so the next operation entered counts as outermost.
  state = {};
  return call_site;
}
