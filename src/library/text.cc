#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/instance_format.h"
#include "exhibgen/exhibgen.h"
#include "library/instance_cells.h"

namespace exhibgen {

namespace {

// The size of the first line, "N N" and the line end.
size_t First_line_size(int n) { return 2 * std::to_string(n).size() + 3; }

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

// Every number after the first line has at most two digits: a row of T is
// at most 3 * N + 2 bytes, a start-point line 7 and a row of S 3 * N + 3.
size_t largest_text_size(int n) {
  detail::check_exhibitions("exhibgen::largest_text_size", n);
  const auto size = static_cast<size_t>(n);
  return First_line_size(n) + size * (3 * size + 2) + 7 * size + size * (3 * size + 3);
}

std::string to_text(const Instance& instance) {
  const auto n = static_cast<size_t>(instance.n());
  std::string text(largest_text_size(instance.n()), '\0');
  const Matrix_cells<const int32_t> cells{instance.time_matrix().data(),
                                          instance.travel_matrix().data(), n};
  Text_writer writer{text.data()};
  Lay_out_instance(instance.n(), cells, ' ', writer);
  text.resize(static_cast<size_t>(writer.out - text.data()));
  return text;
}

}  // namespace exhibgen
