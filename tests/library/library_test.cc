// The library through its public header: generation, the text layout,
// parsing and the checked accessors.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/known_instances.h"

namespace {

class Known : public ::testing::TestWithParam<Known_instance> {};

// Each known case is checked three ways: the drawn instance has the stated n, to_text reproduces
// the stored text byte for byte, and parsing that text gives an instance equal to the drawn one.
TEST_P(Known, TextAndValues) {
  const Known_instance& known = GetParam();
  const exhibgen::Instance instance = exhibgen::generate(known.seed, known.n);
  EXPECT_EQ(instance.n(), known.n);
  EXPECT_EQ(exhibgen::to_text(instance), known.text());
  EXPECT_EQ(exhibgen::parse(known.text()), instance);
}

INSTANTIATE_TEST_SUITE_P(Instances, Known, ::testing::ValuesIn(Known_instances_from_zero()));

// time() is indexed from 1 over the n by n matrix, while travel() is indexed from 0 over the (n +
// 1) by (n + 1) matrix, where row and column 0 are the start point.
TEST(Instance_values, MatchTheAccessorsAndTheMatrices) {
  const exhibgen::Instance instance = exhibgen::generate(1, 3);
  EXPECT_EQ(instance.time(1, 3), 13);
  EXPECT_EQ(instance.time(3, 1), 8);
  EXPECT_EQ(instance.travel(0, 1), 10);
  EXPECT_EQ(instance.travel(3, 0), 6);
  EXPECT_EQ(instance.travel(1, 2), 9);
  EXPECT_EQ(instance.travel(0, 0), 0);
  ASSERT_EQ(instance.time_matrix().size(), 9u);
  ASSERT_EQ(instance.travel_matrix().size(), 16u);
  for (int i = 0; i <= 3; ++i) {
    for (int j = 0; j <= 3; ++j) {
      // Both matrices are stored row by row; for n 3, travel (i, j) sits at i * 4 + j and time (i,
      // j) at (i - 1) * 3 + j - 1, so time (1, 1) is element 0.
      EXPECT_EQ(instance.travel_matrix()[static_cast<size_t>(i * 4 + j)], instance.travel(i, j));
      if (i >= 1 && j >= 1) {
        EXPECT_EQ(instance.time_matrix()[static_cast<size_t>((i - 1) * 3 + j - 1)],
                  instance.time(i, j));
      }
    }
  }
}

TEST(Instance_values, ReadingOutsideTheMatricesThrows) {
  const exhibgen::Instance instance = exhibgen::generate(7, 4);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so -2147483648
  // would not have type int.
  constexpr int kMin = -2147483647 - 1;
  constexpr int kMax = 2147483647;
  // Index 0 is refused by time() although travel() takes it; the extreme values reach the checks
  // with numbers at which i - 1 or i * 5 would overflow an int.
  for (const auto& [i, j] :
       {std::pair{0, 1}, {1, 0}, {5, 1}, {1, 5}, {-1, 2}, {kMin, 1}, {1, kMax}, {kMax, kMin}}) {
    EXPECT_THROW(instance.time(i, j), std::out_of_range) << i << ", " << j;
  }
  for (const auto& [i, j] : {std::pair{-1, 0}, {0, -1}, {5, 0}, {0, 5}, {kMin, 0}, {0, kMax}}) {
    EXPECT_THROW(instance.travel(i, j), std::out_of_range) << i << ", " << j;
  }
  try {
    instance.travel(2, 5);
    ADD_FAILURE() << "taken";
  } catch (const std::out_of_range& error) {
    // For n 4 the travel indices run 0..4, so column 5 is one past the end and the message names
    // both the call and the valid range.
    EXPECT_STREQ(error.what(), "exhibgen::Instance::travel(2, 5): indices run from 0 to 4");
  }
  // A default instance has no exhibitions but still a 1 by 1 travel matrix holding the start
  // point's 0; it equals generate(99, 0), so the seed does not take part in equality.
  const exhibgen::Instance empty;
  EXPECT_EQ(empty.n(), 0);
  EXPECT_EQ(empty, exhibgen::generate(99, 0));
  EXPECT_EQ(empty.travel(0, 0), 0);
  EXPECT_THROW(empty.time(1, 1), std::out_of_range);
}

TEST(Generate, RefusesANumberOfExhibitionsOutsideTheRange) {
  // The most negative int is included so the refusal must print it in full rather than negate it.
  for (const int n : {-1, exhibgen::max_exhibitions + 1, -2147483647 - 1}) {
    try {
      exhibgen::generate(1, n);
      ADD_FAILURE() << n << " was taken";
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(std::to_string(n)), std::string::npos) << message;
      EXPECT_NE(message.find("0..2000"), std::string::npos) << message;
    }
  }
}

// The largest instances keep their shape, and the text reads back.
TEST(Generate, LargeInstancesAreValidAndReadBack) {
  // Besides the text round trip, a second generate() with the same arguments must give an equal
  // instance, so drawing depends on the seed and n alone.
  for (const int n : {20, 100, 1000}) {
    for (const std::int32_t seed : {1, -1, -2147483647 - 1, -739934420, 2147483647}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " n " << n);
      const exhibgen::Instance instance = exhibgen::generate(seed, n);
      const std::string text = exhibgen::to_text(instance);
      EXPECT_EQ(exhibgen::parse(text), instance);
      EXPECT_EQ(exhibgen::generate(seed, n), instance);
    }
  }
}

TEST(Generate, IsTheSameOnEveryThread) {
  std::vector<std::string> expected;
  // The expected texts are built on this thread first, before any worker starts.
  for (int k = 0; k < 8; ++k) expected.push_back(exhibgen::to_text(exhibgen::generate(k, 60)));
  std::vector<std::string> got(expected.size());
  std::vector<std::thread> threads;
  for (size_t k = 0; k < expected.size(); ++k) {
    // Each thread writes only its own element of got, so the threads share no written data and the
    // vector needs no lock; join() completes all writes before the comparison.
    threads.emplace_back([k, &got] {
      for (int round = 0; round < 20; ++round) {
        got[k] = exhibgen::to_text(exhibgen::parse(
            exhibgen::to_text(exhibgen::generate(static_cast<std::int32_t>(k), 60))));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(got, expected);
}

TEST(Parse, TakesLineFeedsAloneAndMixedLineEnds) {
  const exhibgen::Instance instance = exhibgen::generate(5, 4);
  std::string text = exhibgen::to_text(instance);
  std::string bare;
  for (const char c : text) {
    if (c != '\r') bare += c;
  }
  // bare has every carriage return removed, so each line ends with a line feed alone.
  EXPECT_EQ(exhibgen::parse(bare), instance);
  EXPECT_EQ(exhibgen::parse(text.substr(0, 6) + bare.substr(5)), instance);
}

struct Bad_text_case {
  const char* label;
  std::string text;
  size_t line;
  size_t column;
  std::string reason;
};

void PrintTo(const Bad_text_case& c, std::ostream* out) { *out << c.label; }

class Bad_text : public ::testing::TestWithParam<Bad_text_case> {};

TEST_P(Bad_text, IsRejectedWhereItGoesWrong) {
  const Bad_text_case& c = GetParam();
  try {
    exhibgen::parse(c.text);
    ADD_FAILURE() << "accepted";
  } catch (const exhibgen::parse_error& error) {
    // Lines and columns count from 1, and the column is where the faulty token or missing
    // character starts.
    EXPECT_EQ(error.line(), c.line);
    EXPECT_EQ(error.column(), c.column);
    EXPECT_EQ(error.reason(), c.reason);
    // what() must be composed exactly as "line L, column C: reason" from the three accessors.
    EXPECT_EQ(std::string(error.what()), "line " + std::to_string(c.line) + ", column " +
                                             std::to_string(c.column) + ": " + c.reason);
  }
}

// Seed 1, n 2, with one fault each.
const std::string kTwo = Known_text(1, 2);
// These reasons are shared by several cases below; the ranges 8..14 and 2..10 are those the parser
// reports for times and travel times.
const std::string kCount = "expected the number of exhibitions, from 0 to 2000";
const std::string kTime = "expected a time from 8 to 14";
const std::string kTravel = "expected a travel time from 2 to 10";

const Bad_text_case kBad_texts[] = {
    {"Empty", "", 1, 1, kCount},
    {"NegativeCount", "-3 -3\r\n", 1, 1, kCount},
    {"CountAboveTheMaximum", "2001 2001\r\n", 1, 1, kCount},
    {"CountOfManyDigits", "99999999999999999999 1\r\n", 1, 1, kCount},
    {"CountWithLeadingZero", "02 02\r\n", 1, 1, kCount},
    {"CountsDiffer", "2 3\r\n", 1, 3, "expected 2 (the number of exhibitions again)"},
    {"TwoBlanks", "2  2\r\n", 1, 3, "expected 2 (the number of exhibitions again)"},
    {"NoLineEnd", "0 0", 1, 4, "expected a line end"},
    {"CarriageReturnAlone", "0 0\r", 1, 4, "expected a line end"},
    {"TrailingText", "0 0\r\n\r\n", 2, 1, "expected the end of the text"},
    {"TabForBlank", "2\t2\r\n", 1, 2, "expected a blank"},
    {"TimeTooSmall", Lines({"2 2", "8 7 "}), 2, 3, kTime},
    {"TimeTooLarge", Lines({"2 2", "8 15 "}), 2, 3, kTime},
    {"TimeWithSign", Lines({"2 2", "+8 8 "}), 2, 1, kTime},
    {"TimeWithLeadingZero", Lines({"2 2", "08 8 "}), 2, 1, kTime},
    {"TimeMissingAtRowEnd", Lines({"2 2", "8 "}), 2, 3, kTime},
    {"RowOfTimesWithoutItsLastBlank", Lines({"2 2", "8 8"}), 2, 4, "expected a blank"},
    {"RowOfTimesTooLong", Lines({"2 2", "8 8 8 "}), 2, 5, "expected a line end"},
    {"StartPointTimeOutOfRange", Lines({"2 2", "8 8 ", "13 11 ", "11 11"}), 4, 1, kTravel},
    {"StartPointTimesDiffer", Lines({"2 2", "8 8 ", "13 11 ", "6 5"}), 4, 3,
     "expected 6 (the start point's time of exhibition 1 again)"},
    {"StartPointLineWithTrailingBlank", Lines({"2 2", "8 8 ", "13 11 ", "6 6 "}), 4, 4,
     "expected a line end"},
    {"DiagonalNotZero", Lines({"2 2", "8 8 ", "13 11 ", "6 6", "3 3", "2 2  "}), 6, 1,
     "expected 0 (the diagonal)"},
    {"TravelOutOfRange", Lines({"2 2", "8 8 ", "13 11 ", "6 6", "3 3", "0 1  "}), 6, 3, kTravel},
    {"NotSymmetric", Lines({"2 2", "8 8 ", "13 11 ", "6 6", "3 3", "0 2  ", "3 0  "}), 7, 1,
     "expected 2 (the time between exhibitions 1 and 2, as in row 1)"},
    {"RowOfTravelTimesWithOneBlankAtItsEnd", Lines({"2 2", "8 8 ", "13 11 ", "6 6", "3 3", "0 2 "}),
     6, 5, "expected a blank"},
    {"TextCutShort", kTwo.substr(0, kTwo.size() - 4), 7, 4, "expected a blank"},
    {"TextGoesOn", kTwo + "0", 8, 1, "expected the end of the text"},
    {"ClaimsTheMaximumWithNothingAfter", "2000 2000\r\n", 2, 1, kTime},
};

INSTANTIATE_TEST_SUITE_P(Faults, Bad_text, ::testing::ValuesIn(kBad_texts),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Checked_construction, TakesAValidInstanceAndRefusesFaults) {
  const exhibgen::Instance instance = exhibgen::generate(3, 3);
  const std::vector<std::int32_t> times(instance.time_matrix().begin(),
                                        instance.time_matrix().end());
  const std::vector<std::int32_t> travel(instance.travel_matrix().begin(),
                                         instance.travel_matrix().end());
  // Building from the matrices of a drawn instance gives an equal instance, so the checks below
  // refuse only the fault each case adds.
  EXPECT_EQ(exhibgen::Instance(3, times, travel), instance);

  struct Fault {
    const char* label;
    int n;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> travel;
    std::string message;
  };
  // values is taken by copy, so every case starts from the unchanged matrices, and nesting two
  // calls changes two cells.
  auto changed = [](std::vector<std::int32_t> values, size_t at, std::int32_t value) {
    values[at] = value;
    return values;
  };
  // travel[6] is S(1, 2); S(2, 1) keeps its value.
  const std::int32_t asymmetric = travel[6] == 2 ? 3 : 2;
  // With n 3 the travel stride is 4: index 1 is (0, 1) and 4 is (1, 0), both changed so only the
  // range fault shows, and 0, 5, 10 and 15 are the diagonal (0, 0) to (3, 3); times index 4 is (2,
  // 2).
  const Fault faults[] = {
      {"negative n", -1, {}, {}, "the number of exhibitions -1 is outside 0..2000"},
      {"too few times", 3, std::vector<std::int32_t>(8, 8), travel,
       "8 times for 3 exhibitions, not 9"},
      {"too few travel times", 3, times, std::vector<std::int32_t>(15, 0),
       "15 travel times for 3 exhibitions, not 16"},
      {"time out of range", 3, changed(times, 4, 15), travel, "time (2, 2) is 15, outside 8..14"},
      {"travel time out of range", 3, times, changed(changed(travel, 1, 11), 4, 11),
       "travel time (0, 1) is 11, outside 2..10"},
      {"diagonal not zero", 3, times, changed(travel, 5, 2),
       "travel time (1, 1) is 2, not 0 on the diagonal"},
      {"negative diagonal", 3, times, changed(travel, 10, -1),
       "travel time (2, 2) is -1, not 0 on the diagonal"},
      {"most negative diagonal", 3, times, changed(travel, 15, INT32_MIN),
       "travel time (3, 3) is -2147483648, not 0 on the diagonal"},
      {"start point not zero", 3, times, changed(travel, 0, 2),
       "travel time (0, 0) is 2, not 0 on the diagonal"},
      {"not symmetric", 3, times, changed(travel, 6, asymmetric),
       "travel time (1, 2) is " + std::to_string(asymmetric) + " but (2, 1) is " +
           std::to_string(travel[9])},
  };
  for (const Fault& fault : faults) {
    try {
      exhibgen::Instance(fault.n, fault.times, fault.travel);
      ADD_FAILURE() << fault.label << ": taken";
    } catch (const std::invalid_argument& error) {
      // Every refusal is an invalid_argument whose message is prefixed with "exhibgen::Instance:
      // ".
      EXPECT_EQ(error.what(), "exhibgen::Instance: " + fault.message) << fault.label;
    }
  }
}

// The refusal of a number of exhibitions, also for numbers beyond any C++
// int as a binding gives them; generate() throws it after its own name.
TEST(Exhibitions_refusal, NamesTheNumberAndTheRange) {
  // Both ends of 0..2000 are accepted, and within range the result is empty.
  EXPECT_FALSE(exhibgen::exhibitions_refusal({0, "0"}).has_value());
  EXPECT_FALSE(exhibgen::exhibitions_refusal({2000, "2000"}).has_value());
  EXPECT_EQ(exhibgen::exhibitions_refusal({2001, "2001"}).value_or(""),
            "the number of exhibitions 2001 is outside 0..2000");
  // The text, not the number, is what appears in the message, so a value clamped to INT64_MIN
  // still reports the digits as given.
  EXPECT_EQ(exhibgen::exhibitions_refusal({INT64_MIN, "-99999999999999999999"}).value_or(""),
            "the number of exhibitions -99999999999999999999 is outside 0..2000");
  // With the third argument true the text is a description and is set off by commas instead of
  // standing as the number.
  EXPECT_EQ(
      exhibgen::exhibitions_refusal({INT64_MAX, "an integer of 16610 bits", true}).value_or(""),
      "the number of exhibitions, an integer of 16610 bits, is outside 0..2000");
  try {
    exhibgen::generate(1, -1);
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "exhibgen::generate: the number of exhibitions -1 is outside 0..2000");
  }
}

// The largest text is that of every time 14 and every travel time 10, but
// for the diagonal's zeros, one digit short each: n bytes more.
TEST(Largest_text_size, BoundsTheLongestText) {
  for (const int n : {0, 1, 9, 10, 99, 100}) {
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::int32_t> travel((size + 1) * (size + 1), exhibgen::max_travel);
    // With row stride n + 1, i * (n + 1) + i is the diagonal cell (i, i), the start point's (0, 0)
    // included.
    for (std::size_t i = 0; i <= size; ++i) travel[i * (size + 1) + i] = 0;
    const exhibgen::Instance longest(n, std::vector<std::int32_t>(size * size, exhibgen::max_time),
                                     travel);
    EXPECT_EQ(exhibgen::largest_text_size(n), exhibgen::to_text(longest).size() + size) << n;
  }
  // The bound for the largest count is pinned to a literal.
  EXPECT_EQ(exhibgen::largest_text_size(exhibgen::max_exhibitions), 24024011u);
  for (const int n : {-1, 2001}) {
    try {
      exhibgen::largest_text_size(n);
      ADD_FAILURE() << n << " taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                "exhibgen::largest_text_size: the number of exhibitions " + std::to_string(n) +
                    " is outside 0..2000");
    }
  }
}

// The seed travels with the instance that generate() drew, and only there;
// it never takes part in equality.
TEST(Instance_seed, GenerateRecordsItAndTheOtherProducersDoNot) {
  const exhibgen::Instance drawn = exhibgen::generate(12345, 3);
  // The seed is recorded even for n 0, when no value is drawn from it.
  EXPECT_EQ(drawn.seed(), 12345);
  EXPECT_EQ(exhibgen::generate(INT32_MIN, 0).seed(), INT32_MIN);
  EXPECT_EQ(exhibgen::generate(-1, 20).seed(), -1);

  // -115428 draws the same values as 12345: equal, with another seed.
  const exhibgen::Instance alias = exhibgen::generate(-115428, 3);
  // Each instance keeps the seed it was drawn from although the values are equal.
  EXPECT_EQ(alias.seed(), -115428);
  EXPECT_EQ(alias, drawn);

  const exhibgen::Instance parsed = exhibgen::parse(exhibgen::to_text(drawn));
  // Parsing and the unseeded constructor leave the seed empty.
  EXPECT_EQ(parsed.seed(), std::nullopt);
  EXPECT_EQ(parsed, drawn);
  EXPECT_EQ(exhibgen::Instance().seed(), std::nullopt);

  const std::vector<std::int32_t> times(drawn.time_matrix().begin(), drawn.time_matrix().end());
  const std::vector<std::int32_t> travel(drawn.travel_matrix().begin(),
                                         drawn.travel_matrix().end());
  EXPECT_EQ(exhibgen::Instance(3, times, travel).seed(), std::nullopt);
  // A seed given to the constructor is recorded as given, even one that
  // does not draw these values; find_seeds reads the values alone.
  const exhibgen::Instance claimed(3, times, travel, 99);
  EXPECT_EQ(claimed.seed(), 99);
  EXPECT_EQ(claimed, drawn);
  // find_seeds ignores the claimed 99 and lists, in increasing order, the two seeds that draw
  // these values.
  EXPECT_EQ(exhibgen::find_seeds(claimed).seeds, (std::vector<std::int32_t>{-115428, 12345}));

  exhibgen::Instance copy = drawn;
  EXPECT_EQ(copy.seed(), 12345);
  // Copy assignment carries the seed across, including an empty one, replacing the 12345 the copy
  // held.
  copy = parsed;
  EXPECT_EQ(copy.seed(), std::nullopt);
}

// version() returns a C string, so it is compared by content with EXPECT_STREQ rather than by
// pointer.
TEST(Version, IsTheProjectVersion) { EXPECT_STREQ(exhibgen::version(), "1.2.0"); }

}  // namespace
