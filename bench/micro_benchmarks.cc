// Micro-benchmarks of the generator and of the instance layout, over an
// in-memory platform of their own: files are one memory sink, so what is
// measured is the program's work per draw and per write statement, without
// the system calls (bench/run.sh measures whole runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "generator/instance.h"
#include "generator/unif.h"
#include "platform/platform.h"
#include "runtime/text_file.h"

namespace {

char sink[1 << 16];
size_t sink_fill = 0;
int64_t write_calls = 0;

}  // namespace

// The platform: every write lands in the sink, which starts over when full.
void Platform_start() {}
int32_t Platform_open(const char*, bool) { return 3; }
int32_t Platform_write(int32_t, const char* bytes, int32_t count) {
  ++write_calls;
  const auto size = static_cast<size_t>(count);
  if (sink_fill + size > sizeof sink) sink_fill = 0;
  std::memcpy(sink + sink_fill, bytes, size);
  sink_fill += size;
  return count;
}
bool Platform_close(int32_t) { return true; }
const char* Platform_error_text() { return "in-memory platform"; }
bool Platform_is_directory(const char*) { return false; }
uint64_t Platform_code_offset(const void* address) { return reinterpret_cast<uintptr_t>(address); }
void Platform_exit(int status) { std::exit(status); }

namespace {

// A text file variable open on the sink.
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
  const int64_t calls_before = write_calls;
  for (auto _ : state) {
    sink_fill = 0;
    Write_instance(file);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["writes"] = benchmark::Counter(static_cast<double>(write_calls - calls_before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = static_cast<double>(sink_fill);
}
BENCHMARK(BM_Write_instance)->Arg(2)->Arg(20);

// Steps 9 and 10 of a run together: generation and layout of one instance.
void BM_Generate_and_write_instance(benchmark::State& state) {
  Text_file& file = Sink_file();
  Nb_exhibitions = static_cast<int32_t>(state.range(0));
  Ch = ' ';
  for (auto _ : state) {
    sink_fill = 0;
    Time_seed = 1;
    Generate_instance();
    Write_instance(file);
    benchmark::DoNotOptimize(sink);
  }
}
BENCHMARK(BM_Generate_and_write_instance)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
