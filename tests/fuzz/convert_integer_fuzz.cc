// Fuzz target for Convert_integer.
//
// Input: byte 0 picks the options (12, the program's own, unless its top
// bit is set, in which case the other bits give any mix of the option bits
// and of bits that mean nothing), byte 1 picks a pending I/O error to be
// in place during the call, and the rest is the text. The text is copied
// into a heap block of exactly its length, so reading one byte past it is
// an AddressSanitizer report.
//
// Every result is checked against a reference model of the syntax written
// here from the rules, position by position, and decimal texts once more
// against their exact value computed digit by digit in 32 bits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/convert_integer.h"
#include "runtime/io_error.h"

namespace {

struct Outcome {
  int32_t value;
  int32_t code;
};

[[noreturn]] void Fail(const char* what, const char* text, int32_t length, int32_t options,
                       Outcome got, Outcome want) {
  std::fprintf(stderr, "%s: options %d, text of %d bytes \"", what, options, length);
  for (int32_t k = 0; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fprintf(stderr, "\": got value %d code %d, want value %d code %d\n", got.value, got.code,
               want.value, want.code);
  std::abort();
}

bool Is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Is_decimal(char c) { return c >= '0' && c <= '9'; }

// Digit value in bases up to 36; 99 for a character that is no digit.
unsigned Value_of(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10;
  return 99;
}

// The syntax as a reference model. Positions are 0-based here; a failure
// at the character in 0-based position p gives the code p + 2 (its 1-based
// position plus one), running out of text gives length + 1.
Outcome Model(const char* s, int32_t length, int32_t options) {
  const bool dollar = (options & 8) != 0;
  const bool prefix = (options & 4) != 0;
  const Outcome end_of_text{0, length + 1};
  auto fail_at = [](int32_t p) { return Outcome{0, p + 2}; };

  int32_t p = 0;
  while (p < length && Is_blank(s[p])) ++p;
  if (p == length) return end_of_text;
  bool negative = false;
  if (s[p] == '+' || s[p] == '-') {
    negative = s[p] == '-';
    ++p;
    if (p == length) return end_of_text;
  }
  if (!Is_decimal(s[p]) && !(dollar && s[p] == '$')) return fail_at(p);

  uint64_t base = 10;
  bool fixed = false;
  if (s[p] == '$') {
    base = 16;
    fixed = true;
    ++p;
    if (p == length) return end_of_text;
    if (Value_of(s[p]) >= 16) return fail_at(p);
  }
  // The digits before a "#" are kept modulo 2^64 for the base test; the
  // value itself is only ever needed modulo 2^32.
  uint64_t wide = 0;
  uint32_t value = 0;
  for (;;) {
    while (p < length && Value_of(s[p]) < base) {
      wide = wide * base + Value_of(s[p]);
      value = value * static_cast<uint32_t>(base) + Value_of(s[p]);
      ++p;
    }
    if (p == length) break;
    if (!(prefix && s[p] == '#')) break;
    if (fixed || wide < 2 || wide > 36) return fail_at(p);
    base = wide;
    fixed = true;
    wide = 0;
    value = 0;
    ++p;
    if (p == length) return end_of_text;
    if (Value_of(s[p]) >= base) return fail_at(p);
  }
  if (negative) value = 0u - value;
  const Outcome success{static_cast<int32_t>(value), 0};
  if (p == length) return success;
  // s[p] ended the number: alone at the end it is tolerated, with more
  // after it the text is malformed.
  if (p == length - 1) return {success.value, length};
  return fail_at(p);
}

// The plain decimal case on its own: blanks, an optional sign and decimal
// digits, then nothing, one character or more that end the number.
void Check_decimal(const char* s, int32_t length, int32_t options, Outcome got) {
  int32_t p = 0;
  while (p < length && Is_blank(s[p])) ++p;
  bool negative = false;
  if (p < length && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  const int32_t first_digit = p;
  uint32_t value = 0;
  while (p < length && Is_decimal(s[p])) value = value * 10u + static_cast<uint32_t>(s[p++] - '0');
  if (p == first_digit) return;                                 // not a decimal number
  if (p < length && s[p] == '#' && (options & 4) != 0) return;  // a base prefix
  if (negative) value = 0u - value;
  Outcome want{static_cast<int32_t>(value), 0};
  if (p == length - 1) want.code = length;
  if (p < length - 1) want = {0, p + 2};
  if (got.value != want.value || got.code != want.code) {
    Fail("decimal text", s, length, options, got, want);
  }
}

char description_text[] = "file `fuzz'";
const char os_text[] = "operating system text";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 2 > 1u << 20) return 0;
  const uint8_t pick = data[0];
  int32_t options = 12;
  if ((pick & 0x80) != 0) {
    options = pick & 0x3F;
    if ((pick & 0x40) != 0)
      options = static_cast<int32_t>(static_cast<uint32_t>(options) | 0x80000000u);
  }
  const Io_error pending = data[1] == 0 ? Io_error{0, nullptr, nullptr}
                                        : Io_error{400 + data[1], description_text, os_text};
  const auto length = static_cast<int32_t>(size - 2);
  std::unique_ptr<char[]> text(new char[static_cast<size_t>(length)]);
  std::memcpy(text.get(), data + 2, static_cast<size_t>(length));

  Pending_io_error = pending;
  int32_t destination = 0x5A5A5A5A;  // it must be overwritten in every case
  const int32_t code = Convert_integer(text.get(), length, options, destination);
  const Outcome got{destination, code};

  if (Pending_io_error.number != pending.number ||
      Pending_io_error.description != pending.description ||
      Pending_io_error.os_text != pending.os_text) {
    std::fprintf(stderr, "the pending I/O error changed: %d became %d\n", pending.number,
                 Pending_io_error.number);
    std::abort();
  }
  const Outcome want = Model(text.get(), length, options);
  if (got.value != want.value || got.code != want.code) {
    Fail("model", text.get(), length, options, got, want);
  }
  Check_decimal(text.get(), length, options, got);
  Pending_io_error = {0, nullptr, nullptr};
  return 0;
}
