// exhibgen::find_seeds against the naive way of finding the seeds of an
// instance, trying all 2^32 of them:
//   generate and compare   exhibgen::generate(seed, n) == instance
//   early-exit scan        the generator stepped from each seed, stopping
//                          at the first draw that differs
// A full scan takes hours or tens of seconds, so each is timed on a slice of
// consecutive seeds around 0, half of them negative, and scaled to 2^32; the
// end of the run prints the ratios, of processor times, which a busy
// machine disturbs less than wall times. Both scans must find what
// find_seeds finds on a slice that holds a seed of the instance.
#include <benchmark/benchmark.h>
#include <exhibgen/exhibgen.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kSeeds = 4294967296.0;
constexpr std::int64_t kGenerate_slice = 1 << 12;
constexpr std::int64_t kEarly_exit_slice = 1 << 22;
constexpr std::int32_t kSeed = 873654221;

// The instance of n exhibitions from kSeed; for one exhibition, the
// slowest kind to count, whose T(1, 1) is 8 (see docs/library.md).
exhibgen::Instance Instance_of(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  return exhibgen::generate(n == 1 ? 1 : kSeed, n);
}

// The generator's step, as plain_loop.c takes it.
std::int32_t Next_state(std::int32_t seed) {
  if (seed >= 0) {
    const std::uint64_t product = static_cast<std::uint64_t>(seed) * 16807u;
    std::uint32_t sum = static_cast<std::uint32_t>(product & 0x7fffffffu) +
                        static_cast<std::uint32_t>(product >> 31);
    if (sum >= 0x7fffffffu) sum -= 0x7fffffffu;
    return static_cast<std::int32_t>(sum);
  }
  const std::int32_t q = seed / 127773;
  std::int32_t r = seed % 127773;
  if (r < 0) r += 127773;
  const auto t = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(std::int64_t{16807} * r - std::int64_t{2836} * q));
  return t < 0 ? t + 2147483647 : t;
}

// The draws of INSTANCE in the order the generator makes them, each with
// the number of values of its range.
struct Draw {
  std::int32_t value;  // from 0
  std::int64_t width;
};

std::vector<Draw> Draws_of(const exhibgen::Instance& instance) {
  const int n = instance.n();
  std::vector<Draw> draws;
  for (const std::int32_t t : instance.time_matrix()) draws.push_back({t - exhibgen::min_time, 7});
  for (int i = 1; i <= n; ++i) draws.push_back({instance.travel(0, i) - exhibgen::min_travel, 9});
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      draws.push_back({instance.travel(i, j) - exhibgen::min_travel, 9});
    }
  }
  return draws;
}

std::vector<std::int32_t> Early_exit_scan(const std::vector<Draw>& draws, std::int64_t first,
                                          std::int64_t count) {
  std::vector<std::int32_t> seeds;
  for (std::int64_t seed = first; seed < first + count; ++seed) {
    std::int32_t state = static_cast<std::int32_t>(seed);
    bool same = true;
    for (const Draw& draw : draws) {
      state = Next_state(state);
      if (state * draw.width / 2147483647 != draw.value) {
        same = false;
        break;
      }
    }
    if (same) seeds.push_back(static_cast<std::int32_t>(seed));
  }
  return seeds;
}

std::vector<std::int32_t> Generate_and_compare(const exhibgen::Instance& instance,
                                               std::int64_t first, std::int64_t count) {
  std::vector<std::int32_t> seeds;
  for (std::int64_t seed = first; seed < first + count; ++seed) {
    if (exhibgen::generate(static_cast<std::int32_t>(seed), instance.n()) == instance) {
      seeds.push_back(static_cast<std::int32_t>(seed));
    }
  }
  return seeds;
}

void BM_Find_seeds(benchmark::State& state) {
  const exhibgen::Instance instance = Instance_of(state);
  for (auto _ : state) {
    exhibgen::found_seeds found = exhibgen::find_seeds(instance);
    benchmark::DoNotOptimize(found.seeds.data());
  }
}
BENCHMARK(BM_Find_seeds)->Arg(1)->Arg(2)->Arg(3)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Generate_and_compare_slice(benchmark::State& state) {
  const exhibgen::Instance instance = Instance_of(state);
  for (auto _ : state) {
    std::vector<std::int32_t> seeds =
        Generate_and_compare(instance, -kGenerate_slice / 2, kGenerate_slice);
    benchmark::DoNotOptimize(seeds.data());
  }
  state.SetItemsProcessed(state.iterations() * kGenerate_slice);
}
BENCHMARK(BM_Generate_and_compare_slice)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_Early_exit_scan_slice(benchmark::State& state) {
  const std::vector<Draw> draws = Draws_of(Instance_of(state));
  for (auto _ : state) {
    std::vector<std::int32_t> seeds =
        Early_exit_scan(draws, -kEarly_exit_slice / 2, kEarly_exit_slice);
    benchmark::DoNotOptimize(seeds.data());
  }
  state.SetItemsProcessed(state.iterations() * kEarly_exit_slice);
}
BENCHMARK(BM_Early_exit_scan_slice)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

// Keeps the processor time of each run, in seconds per iteration.
class Keeping_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds[run.benchmark_name()] =
            run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> seconds;
};

void Print_ratios(const std::map<std::string, double>& seconds) {
  const struct {
    const char* name;
    const char* what;
    double slice;
  } scans[] = {{"BM_Generate_and_compare_slice/", "generate and compare", kGenerate_slice},
               {"BM_Early_exit_scan_slice/", "early-exit scan", kEarly_exit_slice}};
  for (const char* n : {"3", "20"}) {
    const auto found = seconds.find(std::string("BM_Find_seeds/") + n);
    if (found == seconds.end()) continue;
    bool first = true;
    for (const auto& scan : scans) {
      const auto time = seconds.find(scan.name + std::string(n));
      if (time == seconds.end()) continue;
      if (first) {
        std::printf("\nn = %s: find_seeds %.3f s; trying all 2^32 seeds, scaled from a slice:\n", n,
                    found->second);
        first = false;
      }
      const double full = time->second * kSeeds / scan.slice;
      std::printf("  %-22s %12.1f s  %10.0f times as long\n", scan.what, full,
                  full / found->second);
    }
  }
}

// The comparison means something only if the scans find what find_seeds
// finds: checked on the slice around a seed of each instance.
bool Same_seeds() {
  for (const int n : {3, 20}) {
    const exhibgen::Instance instance = exhibgen::generate(kSeed, n);
    const std::int64_t first = kSeed - 1000;
    std::vector<std::int32_t> expected;
    for (const std::int32_t seed : exhibgen::find_seeds(instance).seeds) {
      if (seed >= first && seed < first + 2000) expected.push_back(seed);
    }
    if (expected.empty() || Early_exit_scan(Draws_of(instance), first, 2000) != expected ||
        Generate_and_compare(instance, first, 2000) != expected) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Same_seeds()) {
    std::fputs("find_seeds_benchmarks: the scans and find_seeds find different seeds\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Keeping_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  Print_ratios(reporter.seconds);
  return 0;
}
