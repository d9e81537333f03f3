#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/instance_format.h"
#include "exhibgen/exhibgen.h"
#include "library/instance_cells.h"

namespace exhibgen {

namespace {

// At least the size of the text of an instance of N exhibitions. The first
// line holds two numbers of at most 11 characters; every other number has
// at most two digits: a row of T is at most 3 * N + 2 bytes, a start-point
// line 7 and a row of S 3 * N + 3.
size_t Text_capacity(size_t n) { return 25 + n * (3 * n + 2) + 7 * n + n * (3 * n + 3); }

// Renders write statements straight into memory.
struct Text_writer {
  char* out;

  void operator()(auto... items) { (Put(items), ...); }

  void Put(Number number) {
    const auto value = static_cast<uint32_t>(number.value);
    if (value < 10) {
      *out++ = static_cast<char>('0' + value);
    } else if (value < 100) {
      *out++ = static_cast<char>('0' + value / 10);
      *out++ = static_cast<char>('0' + value % 10);
    } else {
      out = std::to_chars(out, out + 11, number.value).ptr;
    }
  }
  void Put(Separator separator) { *out++ = separator.c; }
  void Put(Line_end) {
    *out++ = '\r';
    *out++ = '\n';
  }
};

}  // namespace

std::string to_text(const Instance& instance) {
  const auto n = static_cast<size_t>(instance.n());
  std::string text(Text_capacity(n), '\0');
  const Matrix_cells<const int32_t> cells{instance.time_matrix().data(),
                                          instance.travel_matrix().data(), n};
  Text_writer writer{text.data()};
  Lay_out_instance(instance.n(), cells, ' ', writer);
  text.resize(static_cast<size_t>(writer.out - text.data()));
  return text;
}

}  // namespace exhibgen
