#include "core/unif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using exhibgen::Unif;

struct Step_case {
  int32_t state;
  int32_t next_state;
  int32_t times_draw;    // range 8..14
  int32_t between_draw;  // range 2..10
};

void PrintTo(const Step_case& c, std::ostream* out) { *out << "state " << c.state; }

class Unif_single_step : public ::testing::TestWithParam<Step_case> {};

TEST_P(Unif_single_step, GivesNextStateAndDrawsForBothRanges) {
  const Step_case& c = GetParam();
  int32_t seed = c.state;
  EXPECT_EQ(Unif(seed, 8, 14), c.times_draw);
  EXPECT_EQ(seed, c.next_state);
  seed = c.state;
  EXPECT_EQ(Unif(seed, 2, 10), c.between_draw);
  EXPECT_EQ(seed, c.next_state);
}

// Includes the first states whose Schrage difference wraps past 2^31 - 1,
// and the two whose next state is -1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Unif_single_step,
    ::testing::Values(Step_case{0, 0, 8, 2}, Step_case{12345, 207482415, 8, 2},
                      Step_case{127773, 2147480811, 14, 10},
                      Step_case{2147483646, 2147466840, 14, 10}, Step_case{2147483647, 0, 8, 2},
                      Step_case{-1, 2147464004, 14, 10}, Step_case{-127773, 2836, 8, 2},
                      Step_case{-894412, 207, 8, 2}, Step_case{-739934420, -1, 8, 2},
                      Step_case{-1479741067, 0, 8, 2}, Step_case{-2147483647, 2147480811, 14, 10},
                      Step_case{-2147483647 - 1, 2147464004, 14, 10}));

constexpr int32_t kStates_from_one[10] = {16807,     282475249, 1622650073, 984943658,  1144108930,
                                          470211272, 101027544, 1457850878, 1458777923, 2007237709};

// Both ranges pass through the same states: each call is one step.
TEST(Unif, TenCallsFromOneInEitherRange) {
  const struct {
    int32_t low;
    int32_t high;
    int32_t draws[10];
  } kRanges[] = {{8, 14, {8, 8, 13, 11, 11, 9, 8, 12, 12, 14}},
                 {2, 10, {2, 3, 8, 6, 6, 3, 2, 8, 8, 10}}};
  for (const auto& range : kRanges) {
    int32_t seed = 1;
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(testing::Message() << range.low << ".." << range.high << " call " << k);
      EXPECT_EQ(Unif(seed, range.low, range.high), range.draws[k]);
      EXPECT_EQ(seed, kStates_from_one[k]);
    }
  }
}

TEST(Unif, StateAfterTenThousandStepsFromOne) {
  int32_t seed = 1;
  for (int k = 0; k < 10000; ++k) Unif(seed, 8, 14);
  EXPECT_EQ(seed, 1043618065);
}

TEST(Unif, ZeroIsAFixedPointGivingTheLowBound) {
  int32_t seed = 0;
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(Unif(seed, 8, 14), 8);
    EXPECT_EQ(Unif(seed, 2, 10), 2);
    ASSERT_EQ(seed, 0);
  }
}

TEST(Unif, MinusOneStateStepsOnToTheLargeState) {
  int32_t seed = -739934420;
  Unif(seed, 8, 14);
  ASSERT_EQ(seed, -1);
  EXPECT_EQ(Unif(seed, 8, 14), 14);
  EXPECT_EQ(seed, 2147464004);
}

// For a state that is not negative the step reduces the product without
// a division; it must agree with Schrage's factorisation everywhere, the
// edges of the reduction included (a sum of exactly 2^31 - 1, the largest
// products).
TEST(Unif, DivisionFreeStepAgreesWithSchrage) {
  auto schrage = [](int32_t state) {
    const int64_t t = int64_t{16807} * (state % 127773) - int64_t{2836} * (state / 127773);
    return static_cast<int32_t>(t < 0 ? t + 2147483647 : t);
  };
  std::vector<int32_t> states = {0, 1, 127772, 127773, 2147483646, 2147483647};
  // Every state whose product is a multiple of 2^31 - 1 plus a little.
  for (int64_t k = 1; k < 16807; k += 97) {
    const int64_t state = k * 2147483647 / 16807;
    for (int64_t d = -1; d <= 1; ++d) states.push_back(static_cast<int32_t>(state + d));
  }
  for (int32_t state = 1; states.size() < 200000;) {
    states.push_back(state);
    state = schrage(state);
  }
  for (const int32_t state : states) {
    int32_t seed = state;
    Unif(seed, 8, 14);
    ASSERT_EQ(seed, schrage(state)) << "from " << state;
  }
}

}  // namespace
