// The library against a plain C loop that makes the same draws and the
// same text (plain_loop.c), in the same run: generate plus to_text, and
// parse, for n = 20 and n = 1000.
#include <benchmark/benchmark.h>
#include <exhibgen/exhibgen.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
