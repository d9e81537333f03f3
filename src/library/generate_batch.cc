// generate_into() and generate_batch(): instances drawn into storage the
// caller owns, one at a time or stacked, several seeds side by side.
//
// A batch goes in groups of lanes (library/batch_lanes.h) on the code path
// that the table of paths gives (library/batch_path_table.h), over the
// threads of library/batch_threads.h, after the checks of
// library/batch_checks.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/instance_format.h"
#include "exhibgen/exhibgen.h"
#include "library/batch_checks.h"
#include "library/batch_lanes.h"
#include "library/batch_path_table.h"
#include "library/batch_paths.h"
#include "library/batch_threads.h"

namespace exhibgen {

namespace {

// The cells of an instance over row-by-row matrices of VALUE, for
// Draw_instance: each cell takes the drawn number narrowed to VALUE (the
// numbers are 0..14, so any of the types holds them).
template <class Value>
struct Narrow_cells {
  struct Cell {
    Value* cell;
    void operator=(std::int32_t value) const { *cell = static_cast<Value>(value); }
  };
  Value* times;
  Value* travel;
  std::size_t n;

  Cell t(std::int32_t i, std::int32_t j) const {
    return {&times[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)]};
  }
  Cell s(std::int32_t i, std::int32_t j) const {
    return {&travel[static_cast<std::size_t>(i) * (n + 1) + static_cast<std::size_t>(j)]};
  }
};

// One instance, sizes already checked.
template <class Value>
void Draw_into(std::int32_t seed, int n, Value* times, Value* travel) {
  Narrow_cells<Value> cells{times, travel, static_cast<std::size_t>(n)};
  travel[0] = 0;  // S(0, 0), which no pass writes
  Draw_instance(seed, n, cells);
}

// Instances FIRST..END - 1 of the batch on PATH, in groups of lanes. The
// lanes of the last group that no instance is left for repeat its last
// instance, writing the same values to the same cells, so that every
// instance is drawn in lanes without memory of its own. A chain that
// leaves the regular states (only seed -739934420 does, its first step
// giving -1) runs in its lane from 0 and is drawn again on its own over
// what the lane wrote.
template <class Value>
void Fill_range(const detail::Batch_path_entry& path, const std::int32_t* seeds, std::size_t first,
                std::size_t end, int n, Value* times, Value* travel) {
  const auto size = static_cast<std::size_t>(n);
  const std::size_t times_size = size * size;
  const std::size_t travel_size = (size + 1) * (size + 1);
  std::size_t k = first;
  const detail::Lanes_fill<Value> fill = path.fill.of<Value>();
  const auto lanes = static_cast<std::size_t>(path.lanes);
  if (fill != nullptr && n > 0) {
    constexpr std::size_t kMost = detail::kMost_lanes;
    std::uint32_t previous[kMost];
    Value* times_of[kMost];
    Value* travel_of[kMost];
    std::size_t irregular[kMost];
    for (; k < end; k += std::min(lanes, end - k)) {
      const std::size_t filled = std::min(lanes, end - k);
      std::size_t irregular_count = 0;
      for (std::size_t l = 0; l < lanes; ++l) {
        const std::size_t at = k + std::min(l, filled - 1);
        std::int32_t state = seeds[at];
        Unif(state, 0, 0);
        if (state < 0) {
          if (l < filled) irregular[irregular_count++] = at;
          state = 0;
        }
        previous[l] = detail::Previous_state(state);
        times_of[l] = times + at * times_size;
        travel_of[l] = travel + at * travel_size;
      }
      fill(previous, n, times_of, travel_of);
      for (std::size_t m = 0; m < irregular_count; ++m) {
        const std::size_t at = irregular[m];
        Draw_into(seeds[at], n, times + at * times_size, travel + at * travel_size);
      }
    }
  }
  for (; k < end; ++k) Draw_into(seeds[k], n, times + k * times_size, travel + k * travel_size);
}

template <class Value>
void Generate_batch(std::span<const std::int32_t> seeds, int n, std::span<Value> times,
                    std::span<Value> travel, int threads) {
  detail::check_batch("exhibgen::generate_batch", seeds.size(), n, times.size(), travel.size(),
                      threads);
  const std::size_t count = seeds.size();
  if (count == 0) return;
  const detail::Batch_path_entry& path = detail::batch_path_entry(detail::current_batch_path());
  detail::for_each_share(count, static_cast<std::size_t>(path.lanes), threads,
                         [&](std::size_t first, std::size_t end) {
                           Fill_range(path, seeds.data(), first, end, n, times.data(),
                                      travel.data());
                         });
}

template <class Value>
void Generate_into(std::int32_t seed, int n, std::span<Value> times, std::span<Value> travel) {
  detail::check_instance_spans("exhibgen::generate_into", n, times.size(), travel.size());
  Draw_into(seed, n, times.data(), travel.data());
}

}  // namespace

void generate_into(std::int32_t seed, int n, std::span<std::int32_t> times,
                   std::span<std::int32_t> travel) {
  Generate_into(seed, n, times, travel);
}
void generate_into(std::int32_t seed, int n, std::span<std::int16_t> times,
                   std::span<std::int16_t> travel) {
  Generate_into(seed, n, times, travel);
}
void generate_into(std::int32_t seed, int n, std::span<std::int8_t> times,
                   std::span<std::int8_t> travel) {
  Generate_into(seed, n, times, travel);
}

void generate_batch(std::span<const std::int32_t> seeds, int n, std::span<std::int32_t> times,
                    std::span<std::int32_t> travel, int threads) {
  Generate_batch(seeds, n, times, travel, threads);
}
void generate_batch(std::span<const std::int32_t> seeds, int n, std::span<std::int16_t> times,
                    std::span<std::int16_t> travel, int threads) {
  Generate_batch(seeds, n, times, travel, threads);
}
void generate_batch(std::span<const std::int32_t> seeds, int n, std::span<std::int8_t> times,
                    std::span<std::int8_t> travel, int threads) {
  Generate_batch(seeds, n, times, travel, threads);
}

}  // namespace exhibgen
