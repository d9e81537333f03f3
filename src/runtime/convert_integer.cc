#include "runtime/convert_integer.h"

namespace {

// Value of C as a digit of any base up to 36, or 36 when it is none.
uint32_t Digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A') + 10u;
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a') + 10u;
  return 36u;
}

bool Is_digit_of(char c, uint64_t base) { return Digit_value(c) < base; }

// Reads a text one character at a time, remembering how far it got.
struct Scanner {
  const char* chars;
  int32_t length;
  int32_t taken = 0;
  bool held_back = false;
  bool at_end = false;

  bool Take(char& c) {
    if (taken < length) {
      c = chars[taken++];
      return true;
    }
    at_end = true;
    return false;
  }
};

// Returns false when the text is malformed; ACCUMULATOR and NEGATIVE hold
// the number read when it returns true.
bool Scan_number(Scanner& in, int32_t options, uint64_t& accumulator, bool& negative) {
  const bool dollar_hex = (options & kAllow_dollar_hex) != 0;
  const bool base_prefix = (options & kAllow_base_prefix) != 0;
  char c = 0;
  do {
    if (!in.Take(c)) return false;
  } while (c == ' ' || c == '\t' || c == '\n');

  if (c == '+' || c == '-') {
    negative = c == '-';
    if (!in.Take(c)) return false;
    if (!Is_digit_of(c, 10) && !(c == '$' && dollar_hex)) return false;
  } else if (!Is_digit_of(c, 10) && !(c == '$' && dollar_hex)) {
    return false;
  }

  uint64_t base = 10;
  bool base_fixed = false;
  if (c == '$') {
    base = 16;
    base_fixed = true;
    if (!in.Take(c) || !Is_digit_of(c, 16)) return false;
  }

  accumulator = 0;
  for (;;) {
    accumulator = accumulator * base + Digit_value(c);
    if (!in.Take(c)) return true;
    if (c == '#' && base_prefix) {
      if (base_fixed || accumulator < 2 || accumulator > 36) return false;
      base = accumulator;
      base_fixed = true;
      accumulator = 0;
      if (!in.Take(c) || !Is_digit_of(c, base)) return false;
    } else if (!Is_digit_of(c, base)) {
      break;
    }
  }
  // The character that ended the number goes back. One more character after
  // it makes the text malformed; a single one is tolerated.
  in.held_back = true;
  if (in.taken < in.length) {
    ++in.taken;
    return false;
  }
  return true;
}

}  // namespace

int32_t Convert_integer(const char* chars, int32_t length, int32_t options, int32_t& destination) {
  Scanner in{chars, length};
  uint64_t accumulator = 0;
  bool negative = false;
  const bool ok = Scan_number(in, options, accumulator, negative);
  if (ok) {
    if (negative) accumulator = 0u - accumulator;
    destination = static_cast<int32_t>(static_cast<uint32_t>(accumulator));
  } else {
    destination = 0;
  }
  if (ok && in.at_end) return 0;
  return in.held_back ? in.taken : in.taken + 1;
}
