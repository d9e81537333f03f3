// Seed tables: every seed exactly one instance's draws after the one
// before it, checked against the generator stepped one state at a time.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kModulus = 2147483647;

// The draws of one instance of N exhibitions.
std::uint64_t Draws(int n) {
  const auto m = static_cast<std::uint64_t>(n);
  return m * m + m + m * (m - 1) / 2;
}

struct Table_case {
  int count;
  int n_max;
  std::int32_t master;
};

void PrintTo(const Table_case& c, std::ostream* out) {
  *out << c.count << " seeds, n_max " << c.n_max << ", master " << c.master;
}

class Seed_table : public ::testing::TestWithParam<Table_case> {};

// The slow way: one multiplication by 16807 per step. Each seed after the
// first must be reached after exactly D steps from the one before it, and
// at none of the steps in between.
TEST_P(Seed_table, EachSeedIsExactlyOneInstanceOfDrawsAfterTheOneBefore) {
  const Table_case& c = GetParam();
  const std::vector<std::int32_t> table = exhibgen::seed_table(c.count, c.n_max, c.master);
  ASSERT_EQ(table.size(), static_cast<size_t>(c.count));
  EXPECT_EQ(table.front(), c.master);
  const std::uint64_t draws = Draws(c.n_max);
  for (size_t k = 1; k < table.size(); ++k) {
    std::uint64_t state = static_cast<std::uint64_t>(table[k - 1]);
    std::uint64_t steps = 0;
    do {
      state = state * 16807 % kModulus;
      ++steps;
    } while (state != static_cast<std::uint64_t>(table[k]) && steps < draws);
    EXPECT_EQ(steps, draws) << "seed " << k;
    EXPECT_EQ(state, static_cast<std::uint64_t>(table[k])) << "seed " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(SmallTables, Seed_table,
                         ::testing::Values(Table_case{1, 1, 1}, Table_case{20, 1, 7},
                                           Table_case{12, 3, 12345}, Table_case{9, 20, 2147483646},
                                           Table_case{4, 200, 1}, Table_case{3, 2000, 1}));

// The same numbers the Python module and the command are tested against.
TEST(Seed_table_values, AreThoseOfTheFormula) {
  EXPECT_EQ(exhibgen::seed_table(5, 20, 1),
            (std::vector<std::int32_t>{1, 191110289, 1266388310, 851451194, 791615943}));
  EXPECT_EQ(exhibgen::seed_table(4, 2000, 1),
            (std::vector<std::int32_t>{1, 757971541, 2071189394, 1649638323}));
  EXPECT_EQ(exhibgen::seed_table(3, 3, 2147483646),
            (std::vector<std::int32_t>{2147483646, 2032675660, 641688312}));
  EXPECT_TRUE(exhibgen::seed_table(0, 2000, 1).empty());
  // The longest table for 2000 exhibitions: 357 * 6001000 draws fit in the
  // cycle, 358 * 6001000 do not.
  EXPECT_EQ(exhibgen::seed_table(357, 2000, 1).size(), 357u);
}

struct Refusal {
  int count;
  int n_max;
  std::int32_t master;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* out) {
  *out << r.count << " seeds, n_max " << r.n_max << ", master " << r.master;
}

class Seed_table_refusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(Seed_table_refusal, NamesTheArgumentAtFault) {
  const Refusal& r = GetParam();
  try {
    exhibgen::seed_table(r.count, r.n_max, r.master);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "exhibgen::seed_table: " + r.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Seed_table_refusal,
    ::testing::Values(
        Refusal{-1, 20, 1, "the count -1 is negative"},
        Refusal{1, 0, 1, "the largest number of exhibitions 0 is outside 1..2000"},
        Refusal{1, 2001, 1, "the largest number of exhibitions 2001 is outside 1..2000"},
        Refusal{1, -5, 1, "the largest number of exhibitions -5 is outside 1..2000"},
        Refusal{1, 20, 0, "the master seed 0 is outside 1..2147483646"},
        Refusal{1, 20, -1, "the master seed -1 is outside 1..2147483646"},
        Refusal{1, 20, 2147483647, "the master seed 2147483647 is outside 1..2147483646"},
        Refusal{1, 20, INT32_MIN, "the master seed -2147483648 is outside 1..2147483646"},
        Refusal{358, 2000, 1,
                "358 seeds for n up to 2000 do not fit in the generator's cycle of "
                "2147483646 states (6001000 draws each); at most 357 do"},
        Refusal{1073741824, 1, 1,
                "1073741824 seeds for n up to 1 do not fit in the generator's cycle of "
                "2147483646 states (2 draws each); at most 1073741823 do"},
        Refusal{INT32_MAX, 20, 5,
                "2147483647 seeds for n up to 20 do not fit in the generator's cycle of "
                "2147483646 states (610 draws each); at most 3520464 do"}));

// Numbers as a binding holds them, some beyond any C++ int: the nearest
// 64-bit value and the text a message shows. The checks keep their order
// whatever the size of each number, and a valid table is no refusal.
struct Wide_refusal {
  exhibgen::wide_integer count;
  exhibgen::wide_integer n_max;
  exhibgen::wide_integer master;
  const char* message;  // nullptr: taken
};

TEST(Seed_table_refusal_of_wide_numbers, KeepsTheOrderAndTheWords) {
  constexpr std::int64_t kHuge = INT64_MAX;
  constexpr std::int64_t kHuge_negative = INT64_MIN;
  const Wide_refusal cases[] = {
      {{5, "5"}, {20, "20"}, {1, "1"}, nullptr},
      {{357, "357"}, {2000, "2000"}, {2147483646, "2147483646"}, nullptr},
      {{kHuge_negative, "-1000000000000000000000000000000"}, {20, "20"}, {1, "1"},
       "the count -1000000000000000000000000000000 is negative"},
      {{-1, "-1"}, {kHuge, "1099511627776000000000"}, {1, "1"}, "the count -1 is negative"},
      {{2147483648, "2147483648"}, {0, "0"}, {1, "1"},
       "the largest number of exhibitions 0 is outside 1..2000"},
      {{1, "1"}, {kHuge, "an integer of 300 bits", true}, {1, "1"},
       "the largest number of exhibitions an integer of 300 bits is outside 1..2000"},
      {{kHuge, "an integer of 300 bits", true}, {20, "20"}, {2147483648, "2147483648"},
       "the master seed 2147483648 is outside 1..2147483646"},
      {{2147483648, "2147483648"}, {20, "20"}, {1, "1"},
       "2147483648 seeds for n up to 20 do not fit in the generator's cycle of 2147483646 "
       "states"},
      {{kHuge, "an integer of 300 bits", true}, {1, "1"}, {7, "7"},
       "an integer of 300 bits seeds for n up to 1 do not fit in the generator's cycle of "
       "2147483646 states"},
      {{3520465, "3520465"}, {20, "20"}, {1, "1"},
       "3520465 seeds for n up to 20 do not fit in the generator's cycle of 2147483646 states "
       "(610 draws each); at most 3520464 do"},
  };
  for (const Wide_refusal& c : cases) {
    const auto reason = exhibgen::seed_table_refusal(c.count, c.n_max, c.master);
    if (c.message == nullptr) {
      EXPECT_FALSE(reason.has_value()) << *reason;
    } else {
      EXPECT_EQ(reason.value_or("(taken)"), c.message);
    }
  }
}

// seed_table_index ------------------------------------------------------

// MASTER * 16807^(K * D) mod 2^31 - 1 by square-and-multiply: seed K of
// the table, for any K, without making the table.
std::int32_t Seed_at(std::uint64_t k, int n_max, std::int32_t master) {
  std::uint64_t exponent = k * Draws(n_max);
  std::uint64_t base = 16807;
  std::uint64_t result = static_cast<std::uint64_t>(master);
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % kModulus;
    base = base * base % kModulus;
  }
  return static_cast<std::int32_t>(result);
}

// The longest table's count: K * D may not exceed 2147483646.
int Longest(int n_max) { return static_cast<int>((kModulus - 1) / Draws(n_max)); }

// Every index of the longest tables whose making is cheap, against the
// tables themselves.
TEST(Seed_table_index, FindsEveryIndexOfWholeTables) {
  const struct {
    int n_max;
    std::int32_t master;
  } tables[] = {{2000, 1}, {2000, 314159265}, {1000, 2147483646}, {200, 12345}};
  for (const auto& t : tables) {
    const std::vector<std::int32_t> table =
        exhibgen::seed_table(Longest(t.n_max), t.n_max, t.master);
    for (size_t k = 0; k < table.size(); ++k) {
      ASSERT_EQ(exhibgen::seed_table_index(table[k], t.n_max, t.master), static_cast<int>(k))
          << "n_max " << t.n_max << ", master " << t.master;
    }
  }
}

// Random tables and indices: against seed_table where the table is short
// enough to make, against the formula anywhere up to the last index.
TEST(Seed_table_index, FindsRandomIndicesOfRandomTables) {
  std::mt19937_64 random(20261214);
  std::uniform_int_distribution<int> n_maxes(1, exhibgen::max_exhibitions);
  std::uniform_int_distribution<std::int32_t> masters(1, 2147483646);
  for (int round = 0; round < 400; ++round) {
    const int n_max = round % 4 == 0 ? 1 + round % 20 : n_maxes(random);
    const std::int32_t master = masters(random);
    const int longest = Longest(n_max);
    const int k = std::uniform_int_distribution<int>(0, longest - 1)(random);
    const std::int32_t seed = Seed_at(static_cast<std::uint64_t>(k), n_max, master);
    if (k < 20000) {
      ASSERT_EQ(exhibgen::seed_table(k + 1, n_max, master)[static_cast<size_t>(k)], seed);
    }
    ASSERT_EQ(exhibgen::seed_table_index(seed, n_max, master), k)
        << "n_max " << n_max << ", master " << master;
    // The default master is 1.
    const int small_k = k % 1000 % longest;
    ASSERT_EQ(
        exhibgen::seed_table_index(Seed_at(static_cast<std::uint64_t>(small_k), n_max, 1), n_max),
        small_k);
  }
}

struct Edge {
  int n_max;
  std::int32_t master;
};

void PrintTo(const Edge& e, std::ostream* out) {
  *out << "n_max " << e.n_max << ", master " << e.master;
}

class Seed_table_index_edges : public ::testing::TestWithParam<Edge> {};

// Index 0 is the master; the last index of the longest table is found, and
// the seed one table further on, which no table for N_MAX holds, is not;
// nor are the seeds a step or a draw away from a table's seeds.
TEST_P(Seed_table_index_edges, FirstAndLastIndexAndSeedsJustOff) {
  const Edge& e = GetParam();
  const int last = Longest(e.n_max) - 1;
  EXPECT_EQ(exhibgen::seed_table_index(e.master, e.n_max, e.master), 0);
  const std::int32_t last_seed = Seed_at(static_cast<std::uint64_t>(last), e.n_max, e.master);
  EXPECT_EQ(exhibgen::seed_table_index(last_seed, e.n_max, e.master), last);
  const std::int32_t beyond = Seed_at(static_cast<std::uint64_t>(last) + 1, e.n_max, e.master);
  if (beyond != e.master) {  // the cycle closes on the master when D divides it
    EXPECT_EQ(exhibgen::seed_table_index(beyond, e.n_max, e.master), std::nullopt);
  }
  for (const int k : {0, 1, last}) {
    const std::int32_t seed = Seed_at(static_cast<std::uint64_t>(k), e.n_max, e.master);
    const std::int32_t next =
        static_cast<std::int32_t>(static_cast<std::uint64_t>(seed) * 16807 % kModulus);
    const std::int32_t before = static_cast<std::int32_t>(
        static_cast<std::uint64_t>(seed) * 1407677000 % kModulus);  // 16807's inverse
    if (Draws(e.n_max) > 1) {
      EXPECT_EQ(exhibgen::seed_table_index(next, e.n_max, e.master), std::nullopt) << "k " << k;
      EXPECT_EQ(exhibgen::seed_table_index(before, e.n_max, e.master), std::nullopt) << "k " << k;
    }
  }
  // No table holds a seed outside the cycle's states 1..2147483646.
  for (const std::int32_t seed : {0, -1, -12345, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(exhibgen::seed_table_index(seed, e.n_max, e.master), std::nullopt) << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, Seed_table_index_edges,
                         ::testing::Values(Edge{1, 1}, Edge{2, 5}, Edge{20, 1},
                                           Edge{2000, 314159265}, Edge{1999, 2147483646},
                                           Edge{777, 2}));

TEST(Seed_table_index, KnowsTheSeedsOfOneTableFromThoseOfAnother) {
  // Seed 1 of the table for 20 is 610 steps from seed 0, not a whole
  // number of draws for 2000 or 19; both tables hold their master at 0.
  const std::vector<std::int32_t> table = exhibgen::seed_table(5, 20, 1);
  EXPECT_EQ(exhibgen::seed_table_index(table[1], 2000), std::nullopt);
  EXPECT_EQ(exhibgen::seed_table_index(table[1], 19), std::nullopt);
  EXPECT_EQ(exhibgen::seed_table_index(table[1], 20), 1);
  EXPECT_EQ(exhibgen::seed_table_index(table[4], 20, 191110289), 3);
  EXPECT_EQ(exhibgen::seed_table_index(1, 2000), 0);
}

class Seed_table_index_refusal : public ::testing::TestWithParam<Refusal> {};

// COUNT is unused. Arguments out of range are refused whatever the seed,
// even one that no table holds.
TEST_P(Seed_table_index_refusal, NamesTheArgumentAtFault) {
  const Refusal& r = GetParam();
  for (const std::int32_t seed : {5, 0}) {
    try {
      exhibgen::seed_table_index(seed, r.n_max, r.master);
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "exhibgen::seed_table_index: " + r.message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Seed_table_index_refusal,
    ::testing::Values(
        Refusal{0, 0, 1, "the largest number of exhibitions 0 is outside 1..2000"},
        Refusal{0, 2001, 1, "the largest number of exhibitions 2001 is outside 1..2000"},
        Refusal{0, INT32_MIN, 1,
                "the largest number of exhibitions -2147483648 is outside 1..2000"},
        Refusal{0, 20, 0, "the master seed 0 is outside 1..2147483646"},
        Refusal{0, 20, -1, "the master seed -1 is outside 1..2147483646"},
        Refusal{0, 20, 2147483647, "the master seed 2147483647 is outside 1..2147483646"},
        // n_max is named first, as seed_table names it.
        Refusal{0, 0, 0, "the largest number of exhibitions 0 is outside 1..2000"}));

}  // namespace
