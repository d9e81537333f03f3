// Stacked generation: the serial chain (one instance after another through
// generate(), n = 20) as the yardstick, and generate_batch() of the same
// instances into int8 arrays on each code path with one thread, and on the
// automatic path with two. Items are instances; the targets are one thread
// of the batch at least 3 times the serial chain's items per second, two
// threads at least 1.8 times one.
#include <benchmark/benchmark.h>
#include <exhibgen/exhibgen.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/batch_paths.h"

namespace {

constexpr int kN = 20;
constexpr std::size_t kCount = 100000;

const std::vector<std::int32_t>& Seeds() {
  static const std::vector<std::int32_t> seeds = exhibgen::seed_table(kCount, 1, 1);
  return seeds;
}

// The yardstick: each instance drawn by generate() and copied into the
// stacked int8 arrays, as a loop over generate() would collect them.
void BM_Serial_chain(benchmark::State& state) {
  const std::vector<std::int32_t>& seeds = Seeds();
  const std::size_t count = kCount / 10;
  std::vector<std::int8_t> times(count * kN * kN);
  std::vector<std::int8_t> travel(count * (kN + 1) * (kN + 1));
  for (auto _ : state) {
    std::int8_t* t = times.data();
    std::int8_t* s = travel.data();
    for (std::size_t k = 0; k < count; ++k) {
      const exhibgen::Instance instance = exhibgen::generate(seeds[k], kN);
      for (std::int32_t value : instance.time_matrix()) *t++ = static_cast<std::int8_t>(value);
      for (std::int32_t value : instance.travel_matrix()) *s++ = static_cast<std::int8_t>(value);
    }
    benchmark::DoNotOptimize(times.data());
    benchmark::DoNotOptimize(travel.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_Serial_chain)->Unit(benchmark::kMillisecond)->UseRealTime();

// generate_batch() of kCount instances on PATH (state.range(0)) over
// state.range(1) threads.
void BM_Generate_batch(benchmark::State& state) {
  const auto path = static_cast<exhibgen::detail::Batch_path>(state.range(0));
  const auto threads = static_cast<int>(state.range(1));
  if (!exhibgen::detail::force_batch_path(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  state.SetLabel(
      std::string(exhibgen::detail::batch_path_name(exhibgen::detail::current_batch_path())) +
      ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
  const std::vector<std::int32_t>& seeds = Seeds();
  std::vector<std::int8_t> times(kCount * kN * kN);
  std::vector<std::int8_t> travel(kCount * (kN + 1) * (kN + 1));
  for (auto _ : state) {
    exhibgen::generate_batch(seeds, kN, std::span(times), std::span(travel), threads);
    benchmark::DoNotOptimize(times.data());
    benchmark::DoNotOptimize(travel.data());
  }
  exhibgen::detail::force_batch_path(exhibgen::detail::Batch_path::automatic);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}

void Paths(benchmark::internal::Benchmark* benchmark) {
  using exhibgen::detail::Batch_path;
  for (Batch_path path :
       {Batch_path::scalar, Batch_path::portable, Batch_path::avx2, Batch_path::avx512}) {
    benchmark->Args({static_cast<std::int64_t>(path), 1});
  }
  benchmark->Args({static_cast<std::int64_t>(Batch_path::automatic), 1});
  benchmark->Args({static_cast<std::int64_t>(Batch_path::automatic), 2});
}
BENCHMARK(BM_Generate_batch)->Apply(Paths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
