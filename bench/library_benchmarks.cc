// The library against a plain C loop that makes the same draws and the
// same text (plain_loop.c), in the same run: generate plus to_text, and
// parse, for n = 20 and n = 1000; and reading an instance through the
// checked accessors against reading it through the spans.
#include <benchmark/benchmark.h>
#include <exhibgen/exhibgen.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "plain_loop.h"

namespace {

void BM_Library_generate_and_text(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::int32_t seed = 1;
  for (auto _ : state) {
    std::string text = exhibgen::to_text(exhibgen::generate(seed++, n));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * (3 * n * n + n) / 2);
}
BENCHMARK(BM_Library_generate_and_text)->Arg(20)->Arg(1000);

void BM_Plain_c_loop(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const auto size = static_cast<size_t>(n);
  // Fresh memory for every instance, as the library's value types have.
  std::int32_t seed = 1;
  for (auto _ : state) {
    auto* times = static_cast<std::int32_t*>(std::malloc(size * size * sizeof(std::int32_t)));
    auto* travel =
        static_cast<std::int32_t*>(std::malloc((size + 1) * (size + 1) * sizeof(std::int32_t)));
    auto* text = static_cast<char*>(std::malloc(30 + size * (6 * size + 12)));
    benchmark::DoNotOptimize(plain_instance_text(seed++, n, times, travel, text));
    benchmark::DoNotOptimize(text);
    std::free(text);
    std::free(travel);
    std::free(times);
  }
  state.SetItemsProcessed(state.iterations() * (3 * n * n + n) / 2);
}
BENCHMARK(BM_Plain_c_loop)->Arg(20)->Arg(1000);

void BM_Library_parse(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const std::string text = exhibgen::to_text(exhibgen::generate(1, n));
  for (auto _ : state) {
    exhibgen::Instance instance = exhibgen::parse(text);
    benchmark::DoNotOptimize(&instance);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Library_parse)->Arg(20)->Arg(1000);

// Reading an instance of n = 1000 as a solver does, through the checked
// accessors and through the spans, in the same run (the target is the
// accessors within 1.5 times the spans): every time, row by row
// (Arg 0), and the travel times along a tour that visits the exhibitions
// in a scattered order (Arg 1).
struct Reading {
  exhibgen::Instance instance = exhibgen::generate(1, 1000);
  std::vector<int> tour;

  Reading() {
    const int n = instance.n();
    for (int k = 0; k < n; ++k) tour.push_back(static_cast<int>((k * 7919LL) % n) + 1);
  }
};

const Reading& Instance_to_read() {
  static const Reading reading;
  return reading;
}

template <class Time, class Travel>
void Read(benchmark::State& state, Time time, Travel travel) {
  const Reading& reading = Instance_to_read();
  const int n = reading.instance.n();
  const bool rows = state.range(0) == 0;
  for (auto _ : state) {
    std::int64_t sum = 0;
    if (rows) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) sum += time(i, j);
      }
    } else {
      int at = 0;
      for (const int next : reading.tour) {
        sum += travel(at, next);
        at = next;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (rows ? static_cast<std::int64_t>(n) * n : n));
}

void BM_Read_through_accessors(benchmark::State& state) {
  const exhibgen::Instance& instance = Instance_to_read().instance;
  Read(
      state, [&instance](int i, int j) { return instance.time(i, j); },
      [&instance](int i, int j) { return instance.travel(i, j); });
}
BENCHMARK(BM_Read_through_accessors)->Arg(0)->Arg(1);

void BM_Read_through_spans(benchmark::State& state) {
  const exhibgen::Instance& instance = Instance_to_read().instance;
  const auto size = static_cast<size_t>(instance.n());
  const std::span<const std::int32_t> times = instance.time_matrix();
  const std::span<const std::int32_t> travel = instance.travel_matrix();
  Read(
      state,
      [times, size](int i, int j) {
        return times[static_cast<size_t>(i - 1) * size + static_cast<size_t>(j - 1)];
      },
      [travel, size](int i, int j) {
        return travel[static_cast<size_t>(i) * (size + 1) + static_cast<size_t>(j)];
      });
}
BENCHMARK(BM_Read_through_spans)->Arg(0)->Arg(1);

// The comparison means something only if both make the same bytes.
bool Same_bytes() {
  for (const int n : {0, 1, 20, 1000}) {
    for (const std::int32_t seed : {1, -1, -2147483647 - 1, 12345}) {
      const auto size = static_cast<size_t>(n);
      std::vector<std::int32_t> times(size * size + 1);
      std::vector<std::int32_t> travel((size + 1) * (size + 1));
      std::string text(30 + size * (6 * size + 12), '\0');
      text.resize(plain_instance_text(seed, n, times.data(), travel.data(), text.data()));
      if (text != exhibgen::to_text(exhibgen::generate(seed, n))) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Same_bytes()) {
    std::fputs("library_benchmarks: the plain loop and the library write different bytes\n",
               stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
