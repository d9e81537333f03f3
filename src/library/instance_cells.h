// The library's view of an Instance's storage, for the instance templates
// of core/instance_format.h.
#ifndef EXHIBGEN_LIBRARY_INSTANCE_CELLS_H_
#define EXHIBGEN_LIBRARY_INSTANCE_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exhibgen/exhibgen.h"

namespace exhibgen {

namespace detail {

// Throws std::invalid_argument, "FUNCTION: " and the reason of
// exhibitions_refusal(), when N is outside 0..max_exhibitions.
void check_exhibitions(const char* function, int n);

// Builds instances from parts that are already known to be valid.
struct Instance_access {
  // The instance of N exhibitions with every value 0.
  // REQUIRES: 0 <= n <= max_exhibitions.
  static Instance Zeroed(int n) {
    const auto size = static_cast<size_t>(n);
    Instance instance;
    instance.n_ = n;
    instance.times_.assign(size * size, 0);
    instance.travel_.assign((size + 1) * (size + 1), 0);
    return instance;
  }

  // REQUIRES: the parts make a valid instance.
  static Instance From_parts(int n, std::vector<int32_t> times, std::vector<int32_t> travel) {
    Instance instance;
    instance.n_ = n;
    instance.times_ = std::move(times);
    instance.travel_ = std::move(travel);
    return instance;
  }

  static int32_t* Times(Instance& instance) { return instance.times_.data(); }
  static int32_t* Travel(Instance& instance) { return instance.travel_.data(); }
  static void Record_seed(Instance& instance, int32_t seed) { instance.seed_ = seed; }
};

}  // namespace detail

// T(i, j) and S(i, j) over row-by-row matrices: T without row and column
// 0, S with them. VALUE is int32_t or const int32_t.
template <class Value>
struct Matrix_cells {
  Value* times;
  Value* travel;
  size_t n;

  Value& t(int32_t i, int32_t j) const {
    return times[static_cast<size_t>(i - 1) * n + static_cast<size_t>(j - 1)];
  }
  Value& s(int32_t i, int32_t j) const {
    return travel[static_cast<size_t>(i) * (n + 1) + static_cast<size_t>(j)];
  }
};

}  // namespace exhibgen

#endif  // EXHIBGEN_LIBRARY_INSTANCE_CELLS_H_
