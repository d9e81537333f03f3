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
};

Error_state error_state;

// Does nothing when it runs. Its entry is the first memory request of the
// run, made before the arguments are recorded: a refusal of it is the one
// report that carries the built-in program name. This is the second tie on
// the circle (runtime_error.h): this component's start-up registers it
// through the at-exit list, whose memory request may end in a run-time
// error.
void Runtime_errors_finaliser() {}

}  // namespace

EXHIBGEN_NOINLINE void Raise_runtime_error(int32_t number, int32_t value) {
  const uint64_t call_site = Take_call_site();
  error_state.error_address =
      call_site != 0 ? call_site : Platform_code_offset(EXHIBGEN_RETURN_ADDRESS());
  Compose_message(error_state.message, Error_text(number), value, number,
                  error_state.error_address);

  Run_exit_list();
  Write_report_line(error_state.message.chars, error_state.message.length);
  Platform_exit(kAbnormal_exit_status);
}

void Initialise_runtime_errors() { Register_finaliser(Runtime_errors_finaliser); }
