// Call-site attribution: how a run-time operation learns where the program
// called it, for the digits of a report line (runtime/runtime_error.h).
//
// The state is one call site and the depth of run-time operations in
// progress. The outermost operation records its caller's return address;
// nested ones only count. Bookkeeping memory requests
// (runtime/memory_request.h) set the bookkeeping marker in its place for
// their span, and a run-time error takes the call site recorded. This state
// is one of the two ties that ride on the run-time support's one circle
// (runtime/runtime_error.h): memory requests write it and the abnormal end
// reads it.
#ifndef EXHIBGEN_RUNTIME_CALL_SITE_H_
#define EXHIBGEN_RUNTIME_CALL_SITE_H_

#include <cstdint>

// Operations that take part in call-site attribution are never inlined, so
// that their return address is the caller's call site.
#define EXHIBGEN_NOINLINE __attribute__((noinline))
#define EXHIBGEN_RETURN_ADDRESS() __builtin_return_address(0)

// The call site of bookkeeping, which has none in the program: a report
// shows it as "deadbeee".
inline constexpr uint64_t kBookkeeping_marker = 0xDEADBEEF;

void Enter_runtime_operation(const void* return_address);
void Leave_runtime_operation();

// Between these two the call site is the bookkeeping marker, whatever
// operation is in progress. Begin returns the call site that End puts back.
uint64_t Begin_bookkeeping();
void End_bookkeeping(uint64_t saved);

// The call site recorded (an offset in the program's code, or the
// bookkeeping marker), 0 when none is; no operation is in progress
// afterwards.
uint64_t Take_call_site();

#endif  // EXHIBGEN_RUNTIME_CALL_SITE_H_
