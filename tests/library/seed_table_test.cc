// Seed tables: every seed exactly one instance's draws after the one
// before it, checked against the generator stepped one state at a time.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

}  // namespace
