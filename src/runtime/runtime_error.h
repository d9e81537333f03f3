// Run-time errors: memory requests and the abnormal end of a run.
//
// A run-time error ends the run at once: the at-exit list runs, the text
// files still open are released, one report line goes to standard error
// (runtime/report_line.h) and the process exits with status 42. The line's
// DIGITS identify the program's call of the run-time operation that failed
// (the call-site address less one, lower-case hexadecimal), or read
// "deadbeee" when the failure came from the run-time support's own
// bookkeeping.
#ifndef EXHIBGEN_RUNTIME_RUNTIME_ERROR_H_
#define EXHIBGEN_RUNTIME_RUNTIME_ERROR_H_

#include <cstddef>
#include <cstdint>

// Operations that take part in call-site attribution are never inlined, so
// that their return address is the caller's call site.
#define EXHIBGEN_NOINLINE __attribute__((noinline))
#define EXHIBGEN_RETURN_ADDRESS() __builtin_return_address(0)

inline constexpr int32_t kOut_of_heap = 853;
inline constexpr int32_t kAbnormal_exit_status = 42;
inline constexpr uint64_t kBookkeeping_marker = 0xDEADBEEF;

// The catalogue text of error NUMBER; it may hold one "%" for a value.
const char* Error_text(int32_t number);

// Memory from the platform's allocator. A refusal of any size but 0 raises
// error 853 with the size.
void* Request_memory(size_t size);
void Release_memory(void* memory);

// Request_memory for the run-time support's own bookkeeping: a refusal
// reports the bookkeeping marker as its call site.
void* Request_bookkeeping_memory(size_t size);

// Never returns: runs the abnormal end for error NUMBER, VALUE filling the
// "%" of its text.
[[noreturn]] void Raise_runtime_error(int32_t number, int32_t value);

// Call-site attribution. The outermost run-time operation in progress
// records its caller's return address; nested ones only count.
void Enter_runtime_operation(const void* return_address);
void Leave_runtime_operation();

// Start-up of this component.
void Initialise_runtime_errors();

#endif  // EXHIBGEN_RUNTIME_RUNTIME_ERROR_H_
