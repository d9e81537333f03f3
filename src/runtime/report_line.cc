/*
 * Builds the text of a run-time error, first into a bounded message and then into one report line
 * for standard error. Compose_message joins the catalogue text, the error number and the address
 * digits, each part going through Append, which cuts at the message's capacity. Write_report_line
 * puts the program's name in front and writes the line from a static buffer, so the abnormal end
 * requests no memory.
 */
#include "runtime/report_line.h"

#include <cstring>

#include "runtime/arguments.h"
#include "runtime/integer_text.h"

namespace {

// Appends LENGTH bytes of TEXT to MESSAGE, cut at its capacity.
void Append(Error_message& message, const char* text, size_t length) {
  // Once the message is full, room is 0 and every later part appends nothing.
  const auto room = static_cast<size_t>(message.capacity - message.length);
  if (length > room) length = room;
  std::memcpy(message.chars + message.length, text, length);
  message.length += static_cast<int32_t>(length);
}

void Append(Error_message& message, const char* text) { Append(message, text, std::strlen(text)); }

void Append_integer(Error_message& message, int32_t value) {
  char digits[kInteger_text_capacity];
  Append(message, digits, static_cast<size_t>(Render_integer(value, digits)));
}

void Append_address_digits(Error_message& message, uint64_t address) {
  // Address less one, taken modulo 2^32: an address of 0x1000 gives "fff", and an address of 1
  // gives "0", because the loop always writes one digit.
  uint32_t value = static_cast<uint32_t>(address - 1u);
  char digits[8];
  size_t first = sizeof digits;
  do {
    digits[--first] = "0123456789abcdef"[value & 15u];
    value >>= 4;
  } while (value != 0u);
  Append(message, digits + first, sizeof digits - first);
}

}  // namespace

void Compose_message(Error_message& message, const char* text, int32_t value, int32_t number,
                     uint64_t address) {
  message.length = 0;
  // Only the first "%" takes VALUE; any later one is copied as it stands.
  const char* percent = std::strchr(text, '%');
  if (percent == nullptr) {
    Append(message, text);
  } else {
    Append(message, text, static_cast<size_t>(percent - text));
    Append_integer(message, value);
    Append(message, percent + 1);
  }
  Append(message, " (error #");
  Append_integer(message, number);
  Append(message, " at ");
  Append_address_digits(message, address);
  Append(message, ")");
}

size_t Compose_report_line(char* line, const char* name, const char* message, int32_t length) {
  const auto message_length = static_cast<size_t>(length);
  size_t name_length = std::strlen(name);
  // What is left after ": ", the message and the line feed bounds the name, which is cut to it.
  const size_t room = kReport_line_capacity - 2 - message_length - 1;
  if (name_length > room) name_length = room;
  size_t fill = 0;
  std::memcpy(line, name, name_length);
  fill += name_length;
  std::memcpy(line + fill, ": ", 2);
  fill += 2;
  std::memcpy(line + fill, message, message_length);
  fill += message_length;
  line[fill++] = '\n';
  return fill;
}

void Write_report_line(const char* message, int32_t length) {
  static char line[kReport_line_capacity];
  const size_t fill = Compose_report_line(line, Program_name(), message, length);
  Platform_write(kStandard_error, line, static_cast<int32_t>(fill));
}
