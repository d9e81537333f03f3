// find_seeds: every seed found regenerates the instance, the seed it came
// from is among them, and the seeds the generator's first step merges are
// all found. Exact counts for one and two exhibitions are checked against a
// scan of every seed in find_seeds_exhaustive.cc.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

constexpr std::int32_t kMin = -2147483647 - 1;

// FOUND lists every seed it counts, increasing, and each one draws INSTANCE.
void Expect_complete_and_sound(const exhibgen::found_seeds& found,
                               const exhibgen::Instance& instance) {
  EXPECT_EQ(found.count, found.seeds.size());
  EXPECT_TRUE(std::is_sorted(found.seeds.begin(), found.seeds.end()));
  EXPECT_EQ(std::adjacent_find(found.seeds.begin(), found.seeds.end()), found.seeds.end());
  for (const std::int32_t seed : found.seeds) {
    EXPECT_EQ(exhibgen::generate(seed, instance.n()), instance) << "seed " << seed;
  }
}

struct Round_trip_case {
  std::int32_t seed;
  int n;
};

void PrintTo(const Round_trip_case& c, std::ostream* out) {
  *out << "seed " << c.seed << " n " << c.n;
}

class Round_trip : public ::testing::TestWithParam<Round_trip_case> {};

TEST_P(Round_trip, FindsTheSeedAndOnlySeedsThatDrawTheInstance) {
  const Round_trip_case& c = GetParam();
  const exhibgen::Instance instance = exhibgen::generate(c.seed, c.n);
  const exhibgen::found_seeds found = exhibgen::find_seeds(instance);
  EXPECT_TRUE(std::binary_search(found.seeds.begin(), found.seeds.end(), c.seed));
  Expect_complete_and_sound(found, instance);
}

// The special first states of the generator and seeds of every magnitude,
// both signs, with n from 2 to the largest.
INSTANTIATE_TEST_SUITE_P(
    Seeds, Round_trip,
    ::testing::Values(Round_trip_case{0, 3}, Round_trip_case{2147483647, 4}, Round_trip_case{-1, 5},
                      Round_trip_case{kMin, 3}, Round_trip_case{-739934420, 6},
                      Round_trip_case{-1479741067, 3}, Round_trip_case{-127773, 3},
                      Round_trip_case{-894412, 7}, Round_trip_case{-2147483647, 3},
                      Round_trip_case{127773, 3}, Round_trip_case{2147483646, 9},
                      Round_trip_case{1, 2}, Round_trip_case{-7, 3}, Round_trip_case{12345, 3},
                      Round_trip_case{-98765, 20}, Round_trip_case{4194304, 3},
                      Round_trip_case{-31415926, 11}, Round_trip_case{873654221, 20},
                      Round_trip_case{-1073741824, 3}, Round_trip_case{2000000000, 2000}));

// Where the first step merges seeds, the result holds them all: the sets
// below follow from the generator by hand.
TEST(Find_seeds, FindsEverySeedOfAMergedFirstState) {
  struct Case {
    std::int32_t seed;
    std::vector<std::int32_t> seeds;
  };
  const Case cases[] = {
      // These three step to 0, which stays 0.
      {0, {-1479741067, 0, 2147483647}},
      // These step to 2147464004: -1 and -2147483648 through the wrapped
      // difference, 127772 as 16807 * 127772.
      {-1, {kMin, -1, 127772}},
      // The state -1 draws the lowest value and steps to 2147464004, as
      // 127772 does, the state that 1360273162 and -119467905 step to.
      {-739934420, {-739934420, -119467905, 1360273162}},
  };
  for (const Case& c : cases) {
    for (const int n : {3, 8}) {
      EXPECT_EQ(exhibgen::find_seeds(exhibgen::generate(c.seed, n)).seeds, c.seeds)
          << "seed " << c.seed << " n " << n;
    }
  }
}

TEST(Find_seeds, FindsNoSeedForAnInstanceWithOneValueChanged) {
  const exhibgen::Instance instance = exhibgen::generate(20240607, 8);
  const auto size = static_cast<size_t>(instance.n());
  auto other = [](std::int32_t value, std::int32_t low) { return value == low ? low + 1 : low; };
  struct Change {
    const char* what;
    size_t time;                 // the time changed, or none
    std::vector<size_t> travel;  // the travel times changed, both halves
  };
  const size_t none = size * size;
  const Change changes[] = {
      {"T(1, 1), the first draw", 0, {}},
      {"T(8, 8), the last time", size * size - 1, {}},
      {"S(0, 1), the first start-point time", none, {1, size + 1}},
      {"S(7, 8), the last draw", none, {7 * (size + 1) + 8, 8 * (size + 1) + 7}},
  };
  for (const Change& change : changes) {
    std::vector<std::int32_t> times(instance.time_matrix().begin(), instance.time_matrix().end());
    std::vector<std::int32_t> travel(instance.travel_matrix().begin(),
                                     instance.travel_matrix().end());
    if (change.time != none) times[change.time] = other(times[change.time], exhibgen::min_time);
    for (const size_t at : change.travel) travel[at] = other(travel[at], exhibgen::min_travel);
    const exhibgen::found_seeds found =
        exhibgen::find_seeds(exhibgen::Instance(instance.n(), times, travel));
    EXPECT_EQ(found.count, 0u) << change.what;
    EXPECT_TRUE(found.seeds.empty()) << change.what;
  }
}

TEST(Find_seeds, EverySeedDrawsTheInstanceOfNoExhibitions) {
  const exhibgen::found_seeds found = exhibgen::find_seeds(exhibgen::Instance(), 3);
  EXPECT_EQ(found.count, std::uint64_t{1} << 32);
  EXPECT_EQ(found.seeds, (std::vector<std::int32_t>{kMin, kMin + 1, kMin + 2}));
  EXPECT_TRUE(exhibgen::find_seeds(exhibgen::Instance(), 0).seeds.empty());
}

// For one exhibition the count is exact (find_seeds_exhaustive.cc) and the
// seeds listed are the smallest: no seed below the last one listed is left
// out.
TEST(Find_seeds, ListsTheSmallestSeedsOfOneExhibition) {
  const exhibgen::Instance instance = exhibgen::generate(1, 1);
  const exhibgen::found_seeds found = exhibgen::find_seeds(instance, 5);
  EXPECT_EQ(found.count, 68174090u);
  ASSERT_EQ(found.seeds.size(), 5u);
  std::vector<std::int32_t> expected;
  for (std::int64_t seed = kMin; seed <= found.seeds.back(); ++seed) {
    if (exhibgen::generate(static_cast<std::int32_t>(seed), 1) == instance) {
      expected.push_back(static_cast<std::int32_t>(seed));
    }
  }
  EXPECT_EQ(found.seeds, expected);
}

TEST(Find_seeds, ListsAtMostTheLimitAndCountsThemAll) {
  const exhibgen::Instance instance = exhibgen::generate(1, 2);
  const exhibgen::found_seeds all = exhibgen::find_seeds(instance);
  Expect_complete_and_sound(all, instance);
  EXPECT_GT(all.count, 1000u);
  for (const size_t limit : {size_t{0}, size_t{1}, size_t{10}}) {
    const exhibgen::found_seeds some = exhibgen::find_seeds(instance, limit);
    EXPECT_EQ(some.count, all.count);
    EXPECT_EQ(some.seeds, std::vector<std::int32_t>(all.seeds.begin(),
                                                    all.seeds.begin() + static_cast<long>(limit)));
  }
}

}  // namespace
