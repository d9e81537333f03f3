/*
 * Validates and builds instances. exhibitions_refusal gives the reason a count falls outside
 * 0..max_exhibitions, and check_exhibitions turns that reason into std::invalid_argument. The
 * constructor checks every cell before it takes its vectors, and generate draws a seeded instance
 * into zeroed storage. Every error names the function, and where there is one, the cell.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/instance_format.h"
#include "exhibgen/exhibgen.h"
#include "library/instance_cells.h"

namespace exhibgen {

namespace {

[[noreturn]] void Invalid(const std::string& what) { throw std::invalid_argument(what); }

// "LOW..HIGH", such as "8..14".
std::string Range_text(std::int32_t low, std::int32_t high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

}  // namespace

std::optional<std::string> exhibitions_refusal(wide_integer n) {
  // In range gives no reason. Otherwise, for a count 2001 the text reads "the number of
  // exhibitions 2001 is outside 0..2000", and a described count is set off by commas instead.
  if (n.value >= 0 && n.value <= max_exhibitions) return std::nullopt;
  std::string reason = n.described ? "the number of exhibitions, " : "the number of exhibitions ";
  reason += n.text;
  reason += n.described ? ", is outside " : " is outside ";
  reason += Range_text(0, max_exhibitions);
  return reason;
}

void detail::check_exhibitions(const char* function, int n) {
  const std::string text = std::to_string(n);
  if (auto reason = exhibitions_refusal({n, text})) {
    Invalid(std::string(function) + ": " + *reason);
  }
}

// Out of line and marked cold, so that the checks of the accessors, inline
// in the header, cost a comparison and a branch that is never taken.
[[gnu::cold]] void detail::throw_index_error(const char* accessor, int i, int j, int low,
                                             int high) {
  throw std::out_of_range("exhibgen::Instance::" + std::string(accessor) + "(" + std::to_string(i) +
                          ", " + std::to_string(j) + "): indices run from " + std::to_string(low) +
                          " to " + std::to_string(high));
}

// One travel cell, S(0, 0) = 0, is the storage of an instance of no exhibitions.
Instance::Instance() : travel_(1, 0) {}

Instance::Instance(int n, std::vector<std::int32_t> times, std::vector<std::int32_t> travel,
                   std::optional<std::int32_t> seed) {
  detail::check_exhibitions("exhibgen::Instance", n);
  const auto size = static_cast<size_t>(n);
  // Both sizes are checked before Matrix_cells reads any cell, so the loop below stays inside the
  // vectors.
  if (times.size() != size * size) {
    Invalid("exhibgen::Instance: " + std::to_string(times.size()) + " times for " +
            std::to_string(n) + " exhibitions, not " + std::to_string(size * size));
  }
  if (travel.size() != (size + 1) * (size + 1)) {
    Invalid("exhibgen::Instance: " + std::to_string(travel.size()) + " travel times for " +
            std::to_string(n) + " exhibitions, not " + std::to_string((size + 1) * (size + 1)));
  }
  const Matrix_cells<const int32_t> cells{times.data(), travel.data(), size};
  auto where = [](int i, int j) {
    std::string cell = "(";
    cell += std::to_string(i);
    cell += ", ";
    cell += std::to_string(j);
    cell += ")";
    return cell;
  };
  // Rows and columns run over 0..n. T is checked only from 1, having no row or column 0. The
  // diagonal of S must be 0, and every other cell must lie in the travel range and equal its
  // mirror, so the first bad cell in row order is the one reported.
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      if (i >= 1 && j >= 1 && (cells.t(i, j) < min_time || cells.t(i, j) > max_time)) {
        Invalid("exhibgen::Instance: time " + where(i, j) + " is " + std::to_string(cells.t(i, j)) +
                ", outside " + Range_text(min_time, max_time));
      }
      const int32_t s = cells.s(i, j);
      if (i == j) {
        if (s != 0) {
          Invalid("exhibgen::Instance: travel time " + where(i, j) + " is " + std::to_string(s) +
                  ", not 0 on the diagonal");
        }
      } else if (s < min_travel || s > max_travel) {
        Invalid("exhibgen::Instance: travel time " + where(i, j) + " is " + std::to_string(s) +
                ", outside " + Range_text(min_travel, max_travel));
      } else if (s != cells.s(j, i)) {
        Invalid("exhibgen::Instance: travel time " + where(i, j) + " is " + std::to_string(s) +
                " but " + where(j, i) + " is " + std::to_string(cells.s(j, i)));
      }
    }
  }
  // The members are set only once every check has passed.
  n_ = n;
  times_ = std::move(times);
  travel_ = std::move(travel);
  seed_ = seed;
}

Instance generate(std::int32_t seed, int n) {
  detail::check_exhibitions("exhibgen::generate", n);
  // Zeroed's precondition holds because the check above has already refused any n outside
  // 0..max_exhibitions.
  Instance instance = detail::Instance_access::Zeroed(n);
  Matrix_cells<int32_t> cells{detail::Instance_access::Times(instance),
                              detail::Instance_access::Travel(instance), static_cast<size_t>(n)};
  // Draw_instance steps the state it is given; the seed is kept apart.
  detail::Instance_access::Record_seed(instance, seed);
  std::int32_t state = seed;
  Draw_instance(state, n, cells);
  return instance;
}

const char* version() noexcept { return EXHIBGEN_VERSION; }

}  // namespace exhibgen
