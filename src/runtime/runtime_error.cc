#include "runtime/runtime_error.h"

#include "platform/platform.h"
#include "runtime/call_site.h"
#include "runtime/exit_list.h"
#include "runtime/report_line.h"

namespace {

struct Catalogue_row {
  int32_t number;
  const char* text;
};

// The errors that can end a run. I/O failures have numbers of their own
// (runtime/io_error.h) but are never shown, so they have no text here.
constexpr Catalogue_row kCatalogue[] = {
    {kOut_of_heap, "out of heap when allocating % bytes"},
};

const char* Error_text(int32_t number) {
  for (const Catalogue_row& row : kCatalogue) {
    if (row.number == number) return row.text;
  }
  return "";
}

struct Error_state {
  Error_message message;  // empty: no report is due
  uint64_t error_address;
  uint64_t call_site;  // 0 when none is recorded
  int32_t depth;       // run-time operations in progress
};

Error_state error_state;

// Does nothing when it runs. Its entry is the first memory request of the
// run, made before the arguments are recorded: a refusal of it is the one
// report that carries the built-in program name.
void Runtime_errors_finaliser() {}

}  // namespace

EXHIBGEN_NOINLINE void Raise_runtime_error(int32_t number, int32_t value) {
  if (error_state.call_site == 0) {
    error_state.call_site = Platform_code_offset(EXHIBGEN_RETURN_ADDRESS());
  }
  error_state.error_address = error_state.call_site;
  error_state.call_site = 0;
  error_state.depth = 0;
  Compose_message(error_state.message, Error_text(number), value, number,
                  error_state.error_address);

  Run_exit_list();
  Write_report_line(error_state.message.chars, error_state.message.length);
  Platform_exit(kAbnormal_exit_status);
}

void Enter_runtime_operation(const void* return_address) {
  if (error_state.depth++ == 0) error_state.call_site = Platform_code_offset(return_address);
}

void Leave_runtime_operation() {
  if (--error_state.depth == 0) error_state.call_site = 0;
}

uint64_t Begin_bookkeeping() {
  const uint64_t saved = error_state.call_site;
  error_state.call_site = kBookkeeping_marker;
  return saved;
}

void End_bookkeeping(uint64_t saved) { error_state.call_site = saved; }

void Initialise_runtime_errors() { Register_finaliser(Runtime_errors_finaliser); }
