// Micro-benchmarks of the program's generator and of its instance layout,
// over the null platform: writes are counted and dropped, so what is
// measured is the program's work per draw and per write statement, without
// the system calls (bench/run.sh measures whole runs).
#include <benchmark/benchmark.h>

#include "generator/instance.h"
#include "core/unif.h"
#include "runtime/text_file.h"
#include "support/null_platform.h"

namespace {

using exhibgen::Unif;

// A text file variable open on the null platform.
Text_file& Sink_file() {
  static Text_file file;
  static bool open = false;
  if (!open) {
    Prepare_text_file(file, "Bench");
    Bind_name(file, "bench.txt", 9);
    Open_for_writing(file);
    open = true;
  }
  return file;
}

void BM_Unif(benchmark::State& state) {
  const auto low = static_cast<int32_t>(state.range(0));
  const auto high = static_cast<int32_t>(state.range(1));
  int32_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(Unif(seed, low, high));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Unif)->Args({8, 14})->Args({2, 10});

void BM_Generate_instance(benchmark::State& state) {
  Nb_exhibitions = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Time_seed = 1;
    Generate_instance();
    benchmark::DoNotOptimize(T);
    benchmark::DoNotOptimize(S);
  }
}
BENCHMARK(BM_Generate_instance)->Arg(2)->Arg(20);

void BM_Write_instance(benchmark::State& state) {
  Text_file& file = Sink_file();
  Nb_exhibitions = static_cast<int32_t>(state.range(0));
  Time_seed = 1;
  Ch = ' ';
  Generate_instance();
  const int64_t calls_before = Null_platform_write_calls;
  const int64_t bytes_before = Null_platform_written_bytes;
  for (auto _ : state) Write_instance(file);
  state.counters["writes"] =
      benchmark::Counter(static_cast<double>(Null_platform_write_calls - calls_before),
                         benchmark::Counter::kAvgIterations);
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(Null_platform_written_bytes - bytes_before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Write_instance)->Arg(2)->Arg(20);

// Steps 9 and 10 of a run together: generation and layout of one instance.
void BM_Generate_and_write_instance(benchmark::State& state) {
  Text_file& file = Sink_file();
  Nb_exhibitions = static_cast<int32_t>(state.range(0));
  Ch = ' ';
  for (auto _ : state) {
    Time_seed = 1;
    Generate_instance();
    Write_instance(file);
  }
}
BENCHMARK(BM_Generate_and_write_instance)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
