// Run-time errors: the abnormal end of a run.
//
// A run-time error ends the run at once: the at-exit list runs (releasing
// the text files still open), one report line goes to standard error
// (runtime/report_line.h) and the process exits with status 42. The line's
// DIGITS identify the program's call of the run-time operation that failed
// (the call-site address less one, lower-case hexadecimal), or read
// "deadbeee" when the failure came from the run-time support's own
// bookkeeping.
//
// The only error a run can meet is a refused memory request
// (runtime/memory_request.h). That makes the one circle of the run-time
// support: the abnormal end runs the at-exit list, whose entries are
// memory requests (runtime/exit_list.h). Two ties ride on it: the
// call-site state (runtime/call_site.h), which bookkeeping memory requests
// set and the abnormal end takes, and the first memory request of the run,
// made when this component's start-up registers its empty finaliser.
#ifndef EXHIBGEN_RUNTIME_RUNTIME_ERROR_H_
#define EXHIBGEN_RUNTIME_RUNTIME_ERROR_H_

#include <cstdint>

inline constexpr int32_t kOut_of_heap = 853;
inline constexpr int32_t kAbnormal_exit_status = 42;

// Never returns: runs the abnormal end for error NUMBER, VALUE filling the
// "%" of its text. A number without a catalogue text reports an empty one.
[[noreturn]] void Raise_runtime_error(int32_t number, int32_t value);

// Start-up of this component.
void Initialise_runtime_errors();

#endif  // EXHIBGEN_RUNTIME_RUNTIME_ERROR_H_
