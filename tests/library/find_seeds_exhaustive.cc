// find_seeds against a scan of every one of the 2^32 seeds, for the
// instances where many seeds match: all 63 instances of one exhibition,
// whose counts must be exact, and a few of two exhibitions, whose seeds
// must all be listed. The scan steps the generator as written out below,
// not through the library, on every core, and takes about a minute of
// processor time: it is built in optimised builds only.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kModulus = 2147483647;

// One step of the generator: Schrage's 16807 r - 2836 q with q truncated
// toward zero and r the non-negative remainder, wrapped modulo 2^32 as
// 32-bit arithmetic does, then M added to a negative result.
std::int32_t Step(std::int32_t state) {
  const std::int64_t q = state / 127773;
  std::int64_t r = state % 127773;
  if (r < 0) r += 127773;
  auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(16807 * r - 2836 * q));
  if (t < 0) t += static_cast<std::int32_t>(kModulus);
  return t;
}

// The draw from WIDTH values on STATE, from 0: t * WIDTH / M truncated.
int Draw(std::int32_t state, std::int64_t width) {
  return static_cast<int>(state * width / kModulus);
}

// The seeds whose instances of two exhibitions are listed; among them seeds
// whose first states are 0, -1 and low states with more than two seeds.
constexpr std::array<std::int32_t, 7> kSeeds_of_two = {0,       1,     -1,     -739934420,
                                                       -127773, 12345, -894412};
constexpr std::array<std::int64_t, 7> kWidths_of_two = {7, 7, 7, 7, 9, 9, 9};

// The seven draws of an instance of two exhibitions, packed.
std::int64_t Code_of_two(std::int32_t seed) {
  std::int64_t code = 0;
  for (const std::int64_t width : kWidths_of_two) {
    seed = Step(seed);
    code = code * width + Draw(seed, width);
  }
  return code;
}

struct Scan {
  // Seeds per instance of one exhibition, by 9 * (T(1, 1) - 8) + S(0, 1) - 2.
  std::array<std::uint64_t, 63> counts_of_one{};
  // For each seed of kSeeds_of_two, every seed with the same instance.
  std::array<std::vector<std::int32_t>, kSeeds_of_two.size()> seeds_of_two;
};

Scan Scan_seeds(std::int64_t first, std::int64_t last) {
  std::array<std::int64_t, kSeeds_of_two.size()> codes{};
  std::array<bool, 49> prefixes{};  // the first two draws of a listed instance
  for (size_t k = 0; k < kSeeds_of_two.size(); ++k) {
    codes[k] = Code_of_two(kSeeds_of_two[k]);
    prefixes[static_cast<size_t>(codes[k] / (7 * 7 * 9 * 9 * 9))] = true;
  }
  Scan scan;
  for (std::int64_t seed = first; seed <= last; ++seed) {
    const std::int32_t first_state = Step(static_cast<std::int32_t>(seed));
    const std::int32_t second_state = Step(first_state);
    const int t11 = Draw(first_state, 7);
    ++scan.counts_of_one[static_cast<size_t>(t11 * 9 + Draw(second_state, 9))];
    if (!prefixes[static_cast<size_t>(t11 * 7 + Draw(second_state, 7))]) continue;
    const std::int64_t code = Code_of_two(static_cast<std::int32_t>(seed));
    for (size_t k = 0; k < codes.size(); ++k) {
      if (code == codes[k]) scan.seeds_of_two[k].push_back(static_cast<std::int32_t>(seed));
    }
  }
  return scan;
}

// Every seed, in as many slices as there are cores; the slices are merged
// in order, so the seeds stay increasing.
Scan Scan_every_seed() {
  const std::int64_t slices = std::max(1u, std::thread::hardware_concurrency());
  const std::int64_t low = -2147483648LL;
  const std::int64_t span = (std::int64_t{1} << 32) / slices + 1;
  std::vector<Scan> parts(static_cast<size_t>(slices));
  std::vector<std::thread> threads;
  for (std::int64_t k = 0; k < slices; ++k) {
    threads.emplace_back([&parts, k, low, span] {
      parts[static_cast<size_t>(k)] =
          Scan_seeds(low + k * span, std::min(low + (k + 1) * span - 1, std::int64_t{2147483647}));
    });
  }
  for (std::thread& thread : threads) thread.join();
  Scan total;
  for (const Scan& part : parts) {
    for (size_t i = 0; i < total.counts_of_one.size(); ++i) {
      total.counts_of_one[i] += part.counts_of_one[i];
    }
    for (size_t k = 0; k < total.seeds_of_two.size(); ++k) {
      total.seeds_of_two[k].insert(total.seeds_of_two[k].end(), part.seeds_of_two[k].begin(),
                                   part.seeds_of_two[k].end());
    }
  }
  return total;
}

TEST(Find_seeds_exhaustive, AgreesWithAScanOfEverySeed) {
  // The written-out step draws as the library does.
  for (const std::int32_t seed : {0, 1, -1, -739934420, -1479741067, 2147483647, -2147483647 - 1}) {
    const exhibgen::Instance instance = exhibgen::generate(seed, 2);
    const std::array<int, 7> draws = {instance.time(1, 1) - 8,   instance.time(1, 2) - 8,
                                      instance.time(2, 1) - 8,   instance.time(2, 2) - 8,
                                      instance.travel(0, 1) - 2, instance.travel(0, 2) - 2,
                                      instance.travel(1, 2) - 2};
    std::int64_t code = 0;
    for (size_t i = 0; i < draws.size(); ++i) code = code * kWidths_of_two[i] + draws[i];
    EXPECT_EQ(Code_of_two(seed), code) << seed;
  }

  const Scan scan = Scan_every_seed();
  std::uint64_t total = 0;
  for (int t11 = 8; t11 <= 14; ++t11) {
    for (int s01 = 2; s01 <= 10; ++s01) {
      const exhibgen::Instance instance(1, {t11}, {0, s01, s01, 0});
      const exhibgen::found_seeds found = exhibgen::find_seeds(instance, 0);
      EXPECT_EQ(found.count, scan.counts_of_one[static_cast<size_t>((t11 - 8) * 9 + s01 - 2)])
          << "T(1, 1) " << t11 << ", S(0, 1) " << s01;
      total += found.count;
    }
  }
  EXPECT_EQ(total, std::uint64_t{1} << 32);

  for (size_t k = 0; k < kSeeds_of_two.size(); ++k) {
    const exhibgen::found_seeds found =
        exhibgen::find_seeds(exhibgen::generate(kSeeds_of_two[k], 2));
    EXPECT_EQ(found.count, scan.seeds_of_two[k].size()) << "seed " << kSeeds_of_two[k];
    EXPECT_EQ(found.seeds, scan.seeds_of_two[k]) << "seed " << kSeeds_of_two[k];
  }
}

}  // namespace
