// generate_into() and generate_batch() against generate(), on every code
// path this processor runs: the lanes' arithmetic, the chains that the
// first step makes irregular, groups of lanes cut short at the end of a
// batch or of a thread's share, and each element type.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "library/batch_paths.h"

namespace {

using exhibgen::detail::Batch_path;

// Seeds at the edges of the first step: the most negative, -1, the one
// whose first step gives -1, the one whose first step gives 0, 0, 1,
// 127773, and the largest two.
const std::vector<std::int32_t> kEdge_seeds = {
    INT32_MIN, -2147483647, -1479741067, -739934420, -894412,    -127773,   -1,
    0,         1,           12345,       127773,     2147483646, 2147483647};

// The edge seeds, then random ones of either sign, COUNT in all.
std::vector<std::int32_t> Seeds(std::size_t count, unsigned salt) {
  std::vector<std::int32_t> seeds = kEdge_seeds;
  std::mt19937 random(20261214u + salt);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  while (seeds.size() < count) seeds.push_back(any(random));
  seeds.resize(count);
  return seeds;
}

// Makes every generate_batch() of the test take PATH, and restores the
// automatic choice after it.
class Forced_path {
 public:
  explicit Forced_path(Batch_path path) { ok_ = exhibgen::detail::force_batch_path(path); }
  ~Forced_path() { exhibgen::detail::force_batch_path(Batch_path::automatic); }
  Forced_path(const Forced_path&) = delete;
  Forced_path& operator=(const Forced_path&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// generate() of each of SEEDS.
std::vector<exhibgen::Instance> Expected(const std::vector<std::int32_t>& seeds, int n) {
  std::vector<exhibgen::Instance> instances;
  for (std::int32_t seed : seeds) instances.push_back(exhibgen::generate(seed, n));
  return instances;
}

// Fills a batch of VALUE on the path in force and compares each instance
// with EXPECTED; the first difference fails the test.
template <class Value>
void Expect_batch_equals(const std::vector<std::int32_t>& seeds, int n, int threads,
                         const std::vector<exhibgen::Instance>& expected) {
  const auto size = static_cast<std::size_t>(n);
  const std::size_t times_size = size * size;
  const std::size_t travel_size = (size + 1) * (size + 1);
  // Filled with a value that no instance holds, so that a cell left
  // unwritten shows.
  std::vector<Value> times(seeds.size() * times_size, Value{99});
  std::vector<Value> travel(seeds.size() * travel_size, Value{99});
  exhibgen::generate_batch(seeds, n, std::span<Value>(times), std::span<Value>(travel), threads);
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const auto expected_times = expected[k].time_matrix();
    const auto expected_travel = expected[k].travel_matrix();
    ASSERT_TRUE(std::equal(expected_times.begin(), expected_times.end(),
                           times.begin() + static_cast<std::ptrdiff_t>(k * times_size)))
        << "times of seed " << seeds[k] << " (instance " << k << "), n " << n;
    ASSERT_TRUE(std::equal(expected_travel.begin(), expected_travel.end(),
                           travel.begin() + static_cast<std::ptrdiff_t>(k * travel_size)))
        << "travel of seed " << seeds[k] << " (instance " << k << "), n " << n;
  }
}

template <class Value>
void Expect_batch_equals_generate(const std::vector<std::int32_t>& seeds, int n, int threads) {
  Expect_batch_equals<Value>(seeds, n, threads, Expected(seeds, n));
}

struct Batch_case {
  int n;
  std::size_t count;  // seeds, the edge seeds first
  int threads;
  bool int8_only;  // the largest n: memory and time
};

void PrintTo(const Batch_case& c, std::ostream* out) {
  *out << "n " << c.n << ", " << c.count << " seeds, " << c.threads << " threads";
}

class Batch_on_path : public ::testing::TestWithParam<std::tuple<Batch_path, Batch_case>> {};

// Counts not a multiple of any width (8, 16, 32) leave lanes without a
// seed at the end, and 64 leaves none; two and three threads cut the
// batch into shares.
TEST_P(Batch_on_path, EqualsGenerateForEveryElementType) {
  const auto& [path, c] = GetParam();
  const Forced_path forced(path);
  if (!forced.ok()) GTEST_SKIP() << exhibgen::detail::batch_path_name(path) << " not run here";
  ASSERT_EQ(exhibgen::detail::current_batch_path(), path);
  const std::vector<std::int32_t> seeds = Seeds(c.count, static_cast<unsigned>(c.n));
  const std::vector<exhibgen::Instance> expected = Expected(seeds, c.n);
  Expect_batch_equals<std::int8_t>(seeds, c.n, c.threads, expected);
  if (c.int8_only) return;
  Expect_batch_equals<std::int16_t>(seeds, c.n, c.threads, expected);
  Expect_batch_equals<std::int32_t>(seeds, c.n, c.threads, expected);
  // The edge seeds last: in the group that the last lanes repeat.
  const std::vector<std::int32_t> reversed(seeds.rbegin(), seeds.rend());
  Expect_batch_equals<std::int8_t>(
      reversed, c.n, c.threads,
      std::vector<exhibgen::Instance>(expected.rbegin(), expected.rend()));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Batch_on_path,
    ::testing::Combine(::testing::Values(Batch_path::scalar, Batch_path::portable, Batch_path::avx2,
                                         Batch_path::avx512),
                       ::testing::Values(Batch_case{0, 13, 1, false}, Batch_case{1, 37, 1, false},
                                         Batch_case{2, 37, 2, false}, Batch_case{3, 64, 3, false},
                                         Batch_case{20, 101, 1, false},
                                         Batch_case{20, 301, 2, false},
                                         Batch_case{21, 45, 2, false},
                                         Batch_case{100, 35, 2, false},
                                         Batch_case{2000, 17, 2, true})),
    [](const auto& info) {
      const Batch_case& c = std::get<1>(info.param);
      return std::string(exhibgen::detail::batch_path_name(std::get<0>(info.param))) + "_n" +
             std::to_string(c.n) + "_k" + std::to_string(c.count) + "_t" +
             std::to_string(c.threads);
    });

// The automatic choice is one of the paths, and the widest.
TEST(Batch_paths, AutomaticIsTheWidestAvailable) {
  const std::vector<Batch_path> paths = exhibgen::detail::available_batch_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), Batch_path::scalar);
  EXPECT_EQ(exhibgen::detail::current_batch_path(), paths.back());
}

// One thread per hardware thread, and an empty batch.
TEST(Generate_batch, AllThreadsAndNoSeeds) {
  Expect_batch_equals_generate<std::int32_t>(Seeds(100, 7), 20, 0);
  Expect_batch_equals_generate<std::int8_t>({}, 20, 2);
}

// One instance into spans: every cell written, as generate() draws it.
TEST(Generate_into, EqualsGenerateForEachElementType) {
  for (int n : {0, 1, 2, 3, 20, 21, 100}) {
    for (std::int32_t seed : kEdge_seeds) {
      const exhibgen::Instance expected = exhibgen::generate(seed, n);
      const auto size = static_cast<std::size_t>(n);
      std::vector<std::int32_t> times(size * size, -5);
      std::vector<std::int32_t> travel((size + 1) * (size + 1), -5);
      exhibgen::generate_into(seed, n, times, travel);
      EXPECT_TRUE(std::equal(times.begin(), times.end(), expected.time_matrix().begin()))
          << "seed " << seed << " n " << n;
      EXPECT_TRUE(std::equal(travel.begin(), travel.end(), expected.travel_matrix().begin()))
          << "seed " << seed << " n " << n;
      std::vector<std::int8_t> times8(size * size, -5);
      std::vector<std::int8_t> travel8((size + 1) * (size + 1), -5);
      exhibgen::generate_into(seed, n, times8, travel8);
      EXPECT_TRUE(std::equal(times8.begin(), times8.end(), expected.time_matrix().begin()));
      EXPECT_TRUE(std::equal(travel8.begin(), travel8.end(), expected.travel_matrix().begin()));
    }
  }
}

TEST(Generate_into, RefusesACountOutOfRangeOrSpansOfTheWrongSize) {
  std::vector<std::int16_t> times(9);
  std::vector<std::int16_t> travel(16);
  const auto message = [](auto&& call) {
    try {
      call();
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { exhibgen::generate_into(1, 2001, std::span(times), std::span(travel)); }),
            "exhibgen::generate_into: the number of exhibitions 2001 is outside 0..2000");
  EXPECT_EQ(message([&] { exhibgen::generate_into(1, -1, std::span(times), std::span(travel)); }),
            "exhibgen::generate_into: the number of exhibitions -1 is outside 0..2000");
  EXPECT_EQ(message([&] { exhibgen::generate_into(1, 2, std::span(times), std::span(travel)); }),
            "exhibgen::generate_into: 9 times for 2 exhibitions, not 4");
  EXPECT_EQ(message([&] {
              exhibgen::generate_into(1, 3, std::span(times), std::span(travel).first(15));
            }),
            "exhibgen::generate_into: 15 travel times for 3 exhibitions, not 16");
  const std::vector<std::int32_t> seeds = {1, 2};
  EXPECT_EQ(
      message([&] { exhibgen::generate_batch(seeds, 3, std::span(times), std::span(travel)); }),
      "exhibgen::generate_batch: 9 times for 2 seeds of 3 exhibitions, not 18");
  std::vector<std::int16_t> times2(18);
  std::vector<std::int16_t> travel2(32);
  EXPECT_EQ(message([&] {
              exhibgen::generate_batch(seeds, 3, std::span(times2), std::span(travel2), -1);
            }),
            "exhibgen::generate_batch: the number of threads -1 is negative");
  EXPECT_EQ(message([&] {
              exhibgen::generate_batch(seeds, 2001, std::span(times2), std::span(travel2));
            }),
            "exhibgen::generate_batch: the number of exhibitions 2001 is outside 0..2000");
}

}  // namespace
