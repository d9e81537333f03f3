// What the JavaScript package needs beside the C interface: the text of an
// instance given by its matrices, one that parse() read or a caller made,
// where exhibgen_text() lays out the instance of a seed. It follows the
// rules of <exhibgen/exhibgen_c.h>: a code, the caller's buffers, nothing
// thrown.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "exhibgen/exhibgen.h"
#include "exhibgen/exhibgen_c.h"

extern "C" {

// The text of the instance of N exhibitions with TIMES (n * n values) and
// TRAVEL ((n + 1) * (n + 1) values), laid out as exhibgen_text() lays out
// the instance of a seed: *LENGTH takes its size, and the text goes into
// BUFFER when all of it fits in CAPACITY bytes (EXHIBGEN_BUFFER_TOO_SMALL
// otherwise, with nothing written). When the matrices make no instance
// the code is EXHIBGEN_BAD_ARGUMENT and REASON, EXHIBGEN_REASON_SIZE
// bytes, takes the library's words, such as "exhibgen::Instance: time
// (1, 2) is 15, outside 8..14", cut to fit and ended by a NUL; it is
// emptied otherwise.
// EXHIBGEN_N_OUT_OF_RANGE, EXHIBGEN_BAD_ARGUMENT (also for a null array,
// LENGTH or REASON), EXHIBGEN_BUFFER_TOO_SMALL, EXHIBGEN_NO_MEMORY.
int exhibgen_wasm_instance_text(int32_t n, const int32_t* times, const int32_t* travel,
                                char* buffer, size_t capacity, size_t* length, char* reason) {
  if (n < 0 || n > EXHIBGEN_MAX_EXHIBITIONS) return EXHIBGEN_N_OUT_OF_RANGE;
  const auto size = static_cast<std::size_t>(n);
  if ((times == nullptr && n > 0) || travel == nullptr || (buffer == nullptr && capacity > 0) ||
      length == nullptr || reason == nullptr) {
    return EXHIBGEN_BAD_ARGUMENT;
  }
  std::memset(reason, 0, EXHIBGEN_REASON_SIZE);
  *length = 0;
  try {
    const exhibgen::Instance instance(
        n, std::vector<std::int32_t>(times, times + size * size),
        std::vector<std::int32_t>(travel, travel + (size + 1) * (size + 1)));
    const std::string text = exhibgen::to_text(instance);
    *length = text.size();
    if (text.size() > capacity) return EXHIBGEN_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.data(), text.size());
    return EXHIBGEN_OK;
  } catch (const std::bad_alloc&) {
    return EXHIBGEN_NO_MEMORY;
  } catch (const std::invalid_argument& error) {
    std::strncpy(reason, error.what(), EXHIBGEN_REASON_SIZE - 1);
    return EXHIBGEN_BAD_ARGUMENT;
  }
}

}  // extern "C"
