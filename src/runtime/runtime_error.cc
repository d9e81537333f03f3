#include "runtime/runtime_error.h"

#include <cstring>

#include "generator/process.h"
#include "platform/platform.h"
#include "runtime/arguments.h"
#include "runtime/bounded_string.h"
#include "runtime/integer_text.h"
#include "runtime/text_file.h"

namespace {

struct Catalogue_row {
  int32_t number;
  const char* text;
};

constexpr Catalogue_row kCatalogue[] = {
    {401, "cannot open directory `%'"},
    {418, "error while closing %"},
    {443, "cannot open % for writing"},
    {450, "% is not open for writing"},
    {466, "error when writing to %"},
    {467, "cannot write all the data to %"},
    {853, "out of heap when allocating % bytes"},
};

struct Error_state {
  Bounded_string<kMessage_capacity> message;  // empty: no report is due
  int32_t number;
  uint64_t error_address;
  uint64_t call_site;  // 0 when none is recorded
  int32_t depth;       // run-time operations in progress
};

Error_state error_state;

// Appends LENGTH bytes of TEXT to the message, cut at its capacity.
void Append_message(const char* text, int32_t length) {
  Bounded_string<kMessage_capacity>& message = error_state.message;
  const int32_t room = message.capacity - message.length;
  if (length > room) length = room;
  std::memcpy(message.chars + message.length, text, static_cast<size_t>(length));
  message.length += length;
}

void Append_message(const char* text) {
  Append_message(text, static_cast<int32_t>(std::strlen(text)));
}

void Append_integer(int32_t value) {
  char digits[kInteger_text_capacity];
  Append_message(digits, Render_integer(value, digits));
}

void Append_address_digits(uint64_t address) {
  uint32_t value = static_cast<uint32_t>(address - 1u);
  char reversed[8];
  int32_t count = 0;
  do {
    reversed[count++] = "0123456789abcdef"[value & 15u];
    value >>= 4;
  } while (value != 0u);
  char digits[8];
  for (int32_t k = 0; k < count; ++k) digits[k] = reversed[count - 1 - k];
  Append_message(digits, count);
}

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

EXHIBGEN_NOINLINE void Raise_runtime_error(int32_t number, int32_t value) {
  if (error_state.call_site == 0) {
    error_state.call_site = Platform_code_offset(EXHIBGEN_RETURN_ADDRESS());
  }
  error_state.message.capacity = kMessage_capacity;
  error_state.message.length = 0;
  const char* text = Error_text(number);
  const char* percent = std::strchr(text, '%');
  if (percent == nullptr) {
    Append_message(text);
  } else {
    Append_message(text, static_cast<int32_t>(percent - text));
    Append_integer(value);
    Append_message(percent + 1);
  }
  error_state.number = number;
  error_state.error_address = error_state.call_site;
  error_state.call_site = 0;
  error_state.depth = 0;
  Append_message(" (error #");
  Append_integer(number);
  Append_message(" at ");
  Append_address_digits(error_state.error_address);
  Append_message(")");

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

uint64_t Begin_bookkeeping() {
  const uint64_t saved = error_state.call_site;
  error_state.call_site = kBookkeeping_marker;
  return saved;
}

void End_bookkeeping(uint64_t saved) { error_state.call_site = saved; }

void Initialise_runtime_errors() {
  error_state.message.capacity = kMessage_capacity;
  Register_finaliser(Runtime_errors_finaliser);
}

void Write_report_line(const char* message, int32_t length) {
  // Name, ": ", message and line end go out in one write; only a name too
  // long for the line's buffer is written on its own first.
  static char line[4096 + kMessage_capacity + 2 + kLine_end_length];
  const char* name = Program_name();
  size_t name_length = std::strlen(name);
  size_t fill = 0;
  if (name_length > 4096) {
    Platform_write(kStandard_error, name, static_cast<int32_t>(name_length));
  } else {
    std::memcpy(line, name, name_length);
    fill = name_length;
  }
  std::memcpy(line + fill, ": ", 2);
  fill += 2;
  std::memcpy(line + fill, message, static_cast<size_t>(length));
  fill += static_cast<size_t>(length);
  std::memcpy(line + fill, kLine_end, kLine_end_length);
  fill += kLine_end_length;
  Platform_write(kStandard_error, line, static_cast<int32_t>(fill));
}
