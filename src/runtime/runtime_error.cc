#include "runtime/runtime_error.h"

#include "platform/platform.h"
#include "runtime/io_error.h"
#include "runtime/process.h"
#include "runtime/report_line.h"
#include "runtime/text_file.h"

namespace {

struct Catalogue_row {
  int32_t number;
  const char* text;
};

constexpr Catalogue_row kCatalogue[] = {
    {kCannot_open_directory, "cannot open directory `%'"},
    {kError_while_closing, "error while closing %"},
    {kCannot_open_for_writing, "cannot open % for writing"},
    {kNot_open_for_writing, "% is not open for writing"},
    {kError_when_writing, "error when writing to %"},
    {kCannot_write_all_data, "cannot write all the data to %"},
    {kOut_of_heap, "out of heap when allocating % bytes"},
};

struct Error_state {
  Error_message message;  // empty: no report is due
  int32_t number;
  uint64_t error_address;
  uint64_t call_site;  // 0 when none is recorded
  int32_t depth;       // run-time operations in progress
};

Error_state error_state;

void Runtime_errors_finaliser() {}

}  // namespace

const char* Error_text(int32_t number) {
  for (const Catalogue_row& row : kCatalogue) {
    if (row.number == number) return row.text;
  }
  return "";
}

void* Request_memory(size_t size) {
  void* memory = Platform_allocate(size);
  if (memory == nullptr && size != 0) {
    Raise_runtime_error(kOut_of_heap, static_cast<int32_t>(size));
  }
  return memory;
}

void Release_memory(void* memory) { Platform_free(memory); }

void* Request_bookkeeping_memory(size_t size) {
  const uint64_t saved = error_state.call_site;
  error_state.call_site = kBookkeeping_marker;
  void* memory = Request_memory(size);
  error_state.call_site = saved;
  return memory;
}

EXHIBGEN_NOINLINE void Raise_runtime_error(int32_t number, int32_t value) {
  if (error_state.call_site == 0) {
    error_state.call_site = Platform_code_offset(EXHIBGEN_RETURN_ADDRESS());
  }
  error_state.number = number;
  error_state.error_address = error_state.call_site;
  error_state.call_site = 0;
  error_state.depth = 0;
  Compose_message(error_state.message, Error_text(number), value, number,
                  error_state.error_address);

  Run_exit_list();
  Release_open_files();
  Write_report_line(error_state.message.chars, error_state.message.length);
  Platform_exit(kAbnormal_exit_status);
}

void Enter_runtime_operation(const void* return_address) {
  if (error_state.depth++ == 0) error_state.call_site = Platform_code_offset(return_address);
}

void Leave_runtime_operation() {
  if (--error_state.depth == 0) error_state.call_site = 0;
}

void Initialise_runtime_errors() {
  error_state.message.capacity = kMessage_capacity;
  Register_finaliser(Runtime_errors_finaliser);
}
