// Fuzz target for Strip_name and Names_standard_output.
//
// Input: the low bit of byte 0 picks the separator that "/" becomes ("/"
// as on POSIX, "\" as on Windows), the rest is the name. The name is copied into a heap block of
// exactly its length, so touching a byte past it is an AddressSanitizer report.
//
// The result is checked against the rule stated the other way round: the
// kept length is one past the last character that is no separator (at
// least 1 for a non-empty name), raised for a name whose second character
// is a colon to the whole name or its first three characters, whichever is
// shorter. The kept characters are the input's, with "/" turned into the
// separator.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/file_name.h"

namespace {

bool Is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

int32_t Kept_length(const std::string& name) {
  const auto length = static_cast<int32_t>(name.size());
  if (length == 0) return 0;
  int32_t kept = 1;
  for (int32_t k = 0; k < length; ++k) {
    if (!Is_separator(name[static_cast<size_t>(k)])) kept = k + 1;
  }
  if (length >= 2 && name[1] == ':') {
    const int32_t drive = length < 3 ? length : 3;
    if (kept < drive) kept = drive;
  }
  return kept;
}

[[noreturn]] void Fail(const char* what, const std::string& name, char separator, int32_t got) {
  std::fprintf(stderr, "%s: separator '%c', name of %zu bytes \"", what, separator, name.size());
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fprintf(stderr, "\" gave length %d\n", got);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > 1u << 16) return 0;
  const char separator = (data[0] & 1) != 0 ? '\\' : '/';
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto length = static_cast<int32_t>(input.size());
  std::unique_ptr<char[]> name(new char[input.size()]);
  std::memcpy(name.get(), input.data(), input.size());

  const int32_t kept = Strip_name(name.get(), length, separator);

  if (kept < 0 || kept > length) Fail("the name grew or went negative", input, separator, kept);
  if (kept != Kept_length(input)) Fail("wrong kept length", input, separator, kept);
  const std::string result(name.get(), static_cast<size_t>(kept));
  std::string expected = input.substr(0, static_cast<size_t>(kept));
  for (char& c : expected) {
    if (c == '/') c = separator;
  }
  if (result != expected) Fail("wrong kept characters", input, separator, kept);
  // No separator is left at the end, except on a single character or a
  // drive prefix that stays whole.
  const bool drive_prefix = kept >= 2 && kept <= 3 && result[1] == ':';
  if (kept > 1 && !drive_prefix && Is_separator(result.back())) {
    Fail("a trailing separator was kept", input, separator, kept);
  }

  // The names for standard output, read up to their zero byte.
  std::unique_ptr<char[]> terminated(new char[static_cast<size_t>(kept) + 1]);
  std::memcpy(terminated.get(), result.data(), result.size());
  terminated[static_cast<size_t>(kept)] = '\0';
  const std::string as_c_string(terminated.get());
  const bool standard_output = as_c_string.empty() || as_c_string == "-";
  if (Names_standard_output(terminated.get()) != standard_output) {
    Fail("standard output misjudged", input, separator, kept);
  }
  return 0;
}
