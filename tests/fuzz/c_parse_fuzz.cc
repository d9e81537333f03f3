// Fuzz target for exhibgen_parse, the C interface's reader of texts that
// come from elsewhere, which writes into arrays of the caller's size.
//
// Input: one byte whose value modulo 8 is the number of exhibitions the
// arrays hold, then the text. The arrays have exactly that room, so the
// sanitizer reports a write past them. The call must agree with the
// library's parse(): the instance when it fits, its n and nothing else
// when it does not (EXHIBGEN_BUFFER_TOO_SMALL), or the fault's line,
// column and reason (EXHIBGEN_PARSE_FAULT); any other code is a fault.
#include <exhibgen/exhibgen.h>
#include <exhibgen/exhibgen_c.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, size_t size) {
  std::fprintf(stderr, "%s (input of %zu bytes)\n", what, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t capacity = data[0] % 8;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto room = static_cast<size_t>(capacity);
  std::vector<int32_t> times(room * room, -5);
  std::vector<int32_t> travel((room + 1) * (room + 1), -5);
  int32_t n = -5;
  exhibgen_parse_fault fault;
  const int code =
      exhibgen_parse(text.data(), text.size(), capacity, &n, times.data(), travel.data(), &fault);

  std::optional<exhibgen::Instance> expected;
  try {
    expected = exhibgen::parse(text);
  } catch (const exhibgen::parse_error& error) {
    if (code != EXHIBGEN_PARSE_FAULT || n != -1) Fail("a faulty text is not refused", size);
    if (fault.line != error.line() || fault.column != error.column() ||
        std::string(fault.reason) != error.reason()) {
      Fail("the fault is not where the library finds it", size);
    }
  }
  const bool untouched =
      std::all_of(times.begin(), times.end(), [](int32_t v) { return v == -5; }) &&
      std::all_of(travel.begin(), travel.end(), [](int32_t v) { return v == -5; });
  if (!expected) {
    if (!untouched) Fail("a faulty text wrote values", size);
    return 0;
  }
  if (n != expected->n()) Fail("n is not the text's", size);
  if (expected->n() > capacity) {
    if (code != EXHIBGEN_BUFFER_TOO_SMALL || !untouched || fault.line != 0) {
      Fail("a text too large is not refused", size);
    }
    return 0;
  }
  if (code != EXHIBGEN_OK || fault.line != 0 ||
      !std::equal(expected->time_matrix().begin(), expected->time_matrix().end(), times.begin()) ||
      !std::equal(expected->travel_matrix().begin(), expected->travel_matrix().end(),
                  travel.begin())) {
    Fail("the values read are not the library's", size);
  }
  return 0;
}
