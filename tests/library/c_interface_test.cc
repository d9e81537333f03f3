// The C interface (exhibgen_c.h) against the C++ library it is built on:
// the same instances, texts, batches, seed tables and seeds, and each
// refusal with its code and nothing written to the caller's arrays.
#include <exhibgen/exhibgen.h>
#include <exhibgen/exhibgen_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The extreme 32-bit values serve as seeds, as an n far below range and as a master or table
// length that the seed table refuses.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The edges of the first step (the most negative seed, the one whose first
// step gives -1, those that go to state 0), 0, 1 and the largest.
const std::vector<std::int32_t> kSeeds = {kMin, -2147483647, -1479741067, -739934420, -1,  0,
                                          1,    12345,       127773,      2147483646, kMax};

// Copies a span into a vector, so that EXPECT_EQ compares whole matrices and prints both on a
// mismatch.
std::vector<std::int32_t> Matrix(std::span<const std::int32_t> values) {
  return {values.begin(), values.end()};
}

// The library's own text for a seed and n, the reference that the C calls are held to.
std::string Text(std::int32_t seed, int n) {
  return exhibgen::to_text(exhibgen::generate(seed, n));
}

// Every entry point that makes an instance, for each seed and each n from
// 0 to 21, and for fewer seeds 100 and the largest.
TEST(C_interface, GivesTheLibrarysInstancesAndTexts) {
  // Every n from 0 to 21 is tried with all seeds, then 100 and 2000 with fewer seeds, since those
  // instances are far larger.
  std::vector<int> sizes;
  for (int n = 0; n <= 21; ++n) sizes.push_back(n);
  sizes.push_back(100);
  sizes.push_back(2000);
  for (int n : sizes) {
    // For n 2000 only kSeeds[0] (kMin) is tried, for n 100 the first two (kMin and -2147483647),
    // and for every n up to 21 all eleven.
    const std::size_t seeds = n == 2000 ? 1 : n > 21 ? 2 : kSeeds.size();
    for (std::size_t s = 0; s < seeds; ++s) {
      const std::int32_t seed = kSeeds[s];
      SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(n));
      const exhibgen::Instance expected = exhibgen::generate(seed, n);
      const std::string expected_text = exhibgen::to_text(expected);
      const auto size = static_cast<std::size_t>(n);

      // The buffer is exactly as long as the text, so a call that also wanted room for a
      // terminating zero would fail here.
      std::string text(expected_text.size(), '\0');
      std::size_t length = 0;
      ASSERT_EQ(exhibgen_text(seed, n, text.data(), text.size(), &length), EXHIBGEN_OK);
      ASSERT_EQ(length, expected_text.size());
      ASSERT_TRUE(text == expected_text);

      // Times take n * n cells and travel (n + 1) * (n + 1). For n 3 that is 9 and 16, and for n 0
      // no times and one travel cell.
      std::vector<std::int32_t> times(size * size);
      std::vector<std::int32_t> travel((size + 1) * (size + 1));
      ASSERT_EQ(exhibgen_generate(seed, n, times.data(), travel.data()), EXHIBGEN_OK);
      EXPECT_EQ(times, Matrix(expected.time_matrix()));
      EXPECT_EQ(travel, Matrix(expected.travel_matrix()));

      // n starts at -7 and the fault is zeroed, so a value the call never wrote shows. The
      // capacity passed is n itself, so the arrays are exactly large enough.
      std::int32_t parsed_n = -7;
      std::vector<std::int32_t> parsed_times(times.size());
      std::vector<std::int32_t> parsed_travel(travel.size());
      exhibgen_parse_fault fault{};
      ASSERT_EQ(exhibgen_parse(text.data(), text.size(), n, &parsed_n, parsed_times.data(),
                               parsed_travel.data(), &fault),
                EXHIBGEN_OK);
      EXPECT_EQ(parsed_n, n);
      EXPECT_EQ(parsed_times, times);
      EXPECT_EQ(parsed_travel, travel);
      EXPECT_EQ(fault.line, 0u);
    }
  }
}

// The calls of a caller that passes everything by reference.
TEST(C_interface, GenerateByReferenceIsGenerate) {
  // The by-reference form takes every argument through a pointer and reports its code twice: as
  // the return value and through the last pointer.
  const std::int32_t seed = 12345;
  const std::int32_t n = 3;
  std::vector<std::int32_t> times(9);
  std::vector<std::int32_t> travel(16);
  std::int32_t code = -1;
  EXPECT_EQ(exhibgen_generate_ref(&seed, &n, times.data(), travel.data(), &code), EXHIBGEN_OK);
  EXPECT_EQ(code, EXHIBGEN_OK);
  EXPECT_EQ(times, Matrix(exhibgen::generate(seed, n).time_matrix()));
  EXPECT_EQ(travel, Matrix(exhibgen::generate(seed, n).travel_matrix()));
  // 2001 is one past the largest n, which the first test generates as 2000.
  const std::int32_t too_many = 2001;
  EXPECT_EQ(exhibgen_generate_ref(&seed, &too_many, times.data(), travel.data(), &code),
            EXHIBGEN_N_OUT_OF_RANGE);
  EXPECT_EQ(code, EXHIBGEN_N_OUT_OF_RANGE);
  // A null seed pointer is a bad argument, and the code is still written through the code pointer.
  EXPECT_EQ(exhibgen_generate_ref(nullptr, &n, times.data(), travel.data(), &code),
            EXHIBGEN_BAD_ARGUMENT);
  EXPECT_EQ(code, EXHIBGEN_BAD_ARGUMENT);
}

// Checks one batch entry point against generate for every seed of kSeeds. Instance k's times start
// at cell k * n * n and its travel at k * (n + 1) * (n + 1); for n 20 and k 2 these are 800 and
// 882.
template <class Value>
void Expect_batch_is_generate(int (*batch)(const std::int32_t*, std::size_t, std::int32_t, Value*,
                                           Value*, std::int32_t),
                              int n, int threads) {
  SCOPED_TRACE("cells of " + std::to_string(sizeof(Value)) + " bytes, n " + std::to_string(n) +
               ", " + std::to_string(threads) + " threads");
  const auto size = static_cast<std::size_t>(n);
  // Prefilled with 99, so a cell the batch skipped differs from generate's value unless that value
  // is itself 99.
  std::vector<Value> times(kSeeds.size() * size * size, Value{99});
  std::vector<Value> travel(kSeeds.size() * (size + 1) * (size + 1), Value{99});
  ASSERT_EQ(batch(kSeeds.data(), kSeeds.size(), n, times.data(), travel.data(), threads),
            EXHIBGEN_OK);
  for (std::size_t k = 0; k < kSeeds.size(); ++k) {
    const exhibgen::Instance expected = exhibgen::generate(kSeeds[k], n);
    EXPECT_TRUE(std::equal(expected.time_matrix().begin(), expected.time_matrix().end(),
                           times.begin() + static_cast<std::ptrdiff_t>(k * size * size)))
        << "seed " << kSeeds[k];
    EXPECT_TRUE(
        std::equal(expected.travel_matrix().begin(), expected.travel_matrix().end(),
                   travel.begin() + static_cast<std::ptrdiff_t>(k * (size + 1) * (size + 1))))
        << "seed " << kSeeds[k];
  }
}

// Each n and thread count is tried with all three cell widths. A thread count of 0 is accepted
// here, while -1 is refused in the table below.
TEST(C_interface, BatchesInCellsOfEachSizeAreGenerate) {
  for (int n : {0, 1, 20, 21}) {
    for (int threads : {1, 2, 0}) {
      Expect_batch_is_generate<std::int32_t>(exhibgen_generate_batch_int32, n, threads);
      Expect_batch_is_generate<std::int16_t>(exhibgen_generate_batch_int16, n, threads);
      Expect_batch_is_generate<std::int8_t>(exhibgen_generate_batch_int8, n, threads);
    }
  }
}

// The size is reported for any capacity; the text goes in only whole.
TEST(C_interface, AShortBufferGetsTheSizeAndNoByte) {
  // With a null buffer and capacity 0 the call reports the size and BUFFER_TOO_SMALL. The same
  // null buffer with capacity 10 is a bad argument in the refusal table. length starts at 1 so
  // that an unwritten length shows.
  const std::string expected = Text(-1, 20);
  std::size_t length = 1;
  EXPECT_EQ(exhibgen_text(-1, 20, nullptr, 0, &length), EXHIBGEN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, expected.size());
  // One guard byte after the capacity; none of them may change.
  for (std::size_t capacity : {std::size_t{1}, expected.size() - 1, expected.size()}) {
    // The capacities are 1, one short of the text, and exactly the text.
    std::string buffer(capacity + 1, '#');
    length = 0;
    const int code = exhibgen_text(-1, 20, buffer.data(), capacity, &length);
    EXPECT_EQ(length, expected.size());
    // A short buffer keeps every byte, guard included, so no part of the text is written.
    if (capacity < expected.size()) {
      EXPECT_EQ(code, EXHIBGEN_BUFFER_TOO_SMALL);
      EXPECT_EQ(buffer, std::string(capacity + 1, '#'));
    } else {
      EXPECT_EQ(code, EXHIBGEN_OK);
      // At exactly the text's length the guard byte stays '#', so no terminating zero is written
      // past the text.
      EXPECT_EQ(buffer, expected + "#");
    }
  }
}

// Arrays filled with a value no call writes, so that any write shows.
struct Arrays {
  // 64 time cells and 81 travel cells hold an instance of up to 8 exhibitions (8 * 8 and 9 * 9).
  std::vector<std::int32_t> times = std::vector<std::int32_t>(64, -5);
  std::vector<std::int32_t> travel = std::vector<std::int32_t>(81, -5);
  std::vector<std::int16_t> times16 = std::vector<std::int16_t>(64, -5);
  std::vector<std::int16_t> travel16 = std::vector<std::int16_t>(81, -5);
  std::vector<std::int8_t> times8 = std::vector<std::int8_t>(64, -5);
  std::vector<std::int8_t> travel8 = std::vector<std::int8_t>(81, -5);
  std::vector<std::int32_t> seeds = std::vector<std::int32_t>(8, -5);
  std::string text = std::string(64, '#');
  // length and count start at 77, the other numbers at -5, and the text as '#', each a value the
  // refused calls must leave alone.
  std::size_t length = 77;
  std::int32_t n = -5;
  std::int32_t index = -5;
  std::uint64_t count = 77;

  // length is left out, because exhibgen_text may write 0 to it on a refusal; the test checks that
  // case on its own.
  bool Untouched() const {
    auto all = [](const auto& values, auto value) {
      return std::all_of(values.begin(), values.end(), [&](auto v) { return v == value; });
    };
    return all(times, -5) && all(travel, -5) && all(times16, -5) && all(travel16, -5) &&
           all(times8, -5) && all(travel8, -5) && all(seeds, -5) && all(text, '#') && n == -5 &&
           index == -5 && count == 77;
  }
};

// One refused call: its name for failure messages, the code it must return, and the call itself
// run on fresh Arrays.
struct Refusal {
  const char* call;
  int code;
  std::function<int(Arrays&)> make;
};

// A valid instance of 2 exhibitions, and the same with one fault.
const std::vector<std::int32_t> kTimes = Matrix(exhibgen::generate(1, 2).time_matrix());
const std::vector<std::int32_t> kTravel = Matrix(exhibgen::generate(1, 2).travel_matrix());
// Takes its vector by value, so the constants it is built from stay as generated.
std::vector<std::int32_t> With(std::vector<std::int32_t> values, std::size_t at,
                               std::int32_t value) {
  values[at] = value;
  return values;
}
// Changes one time to 7, which find_seeds must refuse as a bad argument.
const std::vector<std::int32_t> kTime_of_seven = With(kTimes, 1, 7);
// Changes travel cell 5 and leaves its mirror across the diagonal of the 3-by-3 matrix, cell 7, as
// it was.
const std::vector<std::int32_t> kNot_symmetric = With(kTravel, 5, 9);
const std::string kTwo = Text(1, 2);

constexpr int kBad = EXHIBGEN_BAD_ARGUMENT;
constexpr int kRange = EXHIBGEN_N_OUT_OF_RANGE;
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

// Each entry gets one argument wrong and the rest valid. Wrong sizes give N_OUT_OF_RANGE; null
// pointers, negative counts and similar give BAD_ARGUMENT.
const Refusal kRefusals[] = {
    {"generate n -1", kRange,
     [](Arrays& a) { return exhibgen_generate(1, -1, a.times.data(), a.travel.data()); }},
    {"generate n 2001", kRange,
     [](Arrays& a) { return exhibgen_generate(1, 2001, a.times.data(), a.travel.data()); }},
    {"generate n min", kRange,
     [](Arrays& a) { return exhibgen_generate(1, kMin, a.times.data(), a.travel.data()); }},
    {"generate null times", kBad,
     [](Arrays& a) { return exhibgen_generate(1, 2, nullptr, a.travel.data()); }},
    {"generate null travel", kBad,
     [](Arrays& a) { return exhibgen_generate(1, 0, a.times.data(), nullptr); }},
    {"text n -1", kRange,
     [](Arrays& a) { return exhibgen_text(1, -1, a.text.data(), a.text.size(), &a.length); }},
    {"text n 2001", kRange,
     [](Arrays& a) { return exhibgen_text(1, 2001, a.text.data(), a.text.size(), &a.length); }},
    {"text null buffer", kBad,
     [](Arrays& a) { return exhibgen_text(1, 2, nullptr, 10, &a.length); }},
    {"text null length", kBad,
     [](Arrays& a) { return exhibgen_text(1, 2, a.text.data(), a.text.size(), nullptr); }},
    {"parse null text", kBad,
     [](Arrays& a) {
       // A null text is refused even with a nonzero length of 5.
       return exhibgen_parse(nullptr, 5, 7, &a.n, a.times.data(), a.travel.data(), nullptr);
     }},
    {"parse capacity -1", kBad,
     [](Arrays& a) {
       // A negative capacity is a bad argument, not an n out of range.
       return exhibgen_parse(kTwo.data(), kTwo.size(), -1, &a.n, a.times.data(), a.travel.data(),
                             nullptr);
     }},
    {"parse null n", kBad,
     [](Arrays& a) {
       return exhibgen_parse(kTwo.data(), kTwo.size(), 7, nullptr, a.times.data(), a.travel.data(),
                             nullptr);
     }},
    {"parse null times", kBad,
     [](Arrays& a) {
       return exhibgen_parse(kTwo.data(), kTwo.size(), 7, &a.n, nullptr, a.travel.data(), nullptr);
     }},
    {"parse null travel", kBad,
     [](Arrays& a) {
       return exhibgen_parse(kTwo.data(), kTwo.size(), 7, &a.n, a.times.data(), nullptr, nullptr);
     }},
    {"batch null seeds", kBad,
     [](Arrays& a) {
       return exhibgen_generate_batch_int32(nullptr, 1, 2, a.times.data(), a.travel.data(), 1);
     }},
    {"batch n -1", kRange,
     [](Arrays& a) {
       return exhibgen_generate_batch_int16(kSeeds.data(), 2, -1, a.times16.data(),
                                            a.travel16.data(), 1);
     }},
    {"batch n 2001", kRange,
     [](Arrays& a) {
       return exhibgen_generate_batch_int8(kSeeds.data(), 2, 2001, a.times8.data(),
                                           a.travel8.data(), 1);
     }},
    {"batch too large for memory", kBad,
     [](Arrays& a) {
       // A seed count of SIZE_MAX must be refused before any seed is read, since kSeeds holds only
       // eleven.
       return exhibgen_generate_batch_int8(kSeeds.data(), kHuge, 2, a.times8.data(),
                                           a.travel8.data(), 1);
     }},
    {"batch null times", kBad,
     [](Arrays& a) {
       return exhibgen_generate_batch_int32(kSeeds.data(), 2, 2, nullptr, a.travel.data(), 1);
     }},
    {"batch null travel", kBad,
     [](Arrays& a) {
       return exhibgen_generate_batch_int16(kSeeds.data(), 2, 2, a.times16.data(), nullptr, 1);
     }},
    {"batch threads -1", kBad,
     [](Arrays& a) {
       // A thread count of -1 is refused; 0 is accepted in the batch test above.
       return exhibgen_generate_batch_int8(kSeeds.data(), 2, 2, a.times8.data(), a.travel8.data(),
                                           -1);
     }},
    {"seed table count -1", kBad,
     [](Arrays& a) { return exhibgen_seed_table(-1, 20, 1, a.seeds.data()); }},
    {"seed table n_max 0", kRange,
     [](Arrays& a) { return exhibgen_seed_table(3, 0, 1, a.seeds.data()); }},
    {"seed table n_max 2001", kRange,
     [](Arrays& a) { return exhibgen_seed_table(3, 2001, 1, a.seeds.data()); }},
    {"seed table master 0", kBad,
     [](Arrays& a) { return exhibgen_seed_table(3, 20, 0, a.seeds.data()); }},
    {"seed table master 2^31 - 1", kBad,
     [](Arrays& a) { return exhibgen_seed_table(3, 20, kMax, a.seeds.data()); }},
    {"seed table longer than the cycle", kBad,
     [](Arrays& a) { return exhibgen_seed_table(kMax, 1, 1, a.seeds.data()); }},
    {"seed table null seeds", kBad, [](Arrays&) { return exhibgen_seed_table(3, 20, 1, nullptr); }},
    {"index n_max 0", kRange,
     [](Arrays& a) { return exhibgen_seed_table_index(1, 0, 1, &a.index); }},
    {"index master 0", kBad,
     [](Arrays& a) { return exhibgen_seed_table_index(1, 20, 0, &a.index); }},
    {"index null index", kBad,
     [](Arrays&) { return exhibgen_seed_table_index(1, 20, 1, nullptr); }},
    {"find n -1", kRange,
     [](Arrays& a) {
       // The matrices are valid ones for n 2, so only the negative n is at fault.
       return exhibgen_find_seeds(-1, kTimes.data(), kTravel.data(), a.seeds.data(), a.seeds.size(),
                                  &a.count);
     }},
    {"find null times", kBad,
     [](Arrays& a) {
       return exhibgen_find_seeds(2, nullptr, kTravel.data(), a.seeds.data(), a.seeds.size(),
                                  &a.count);
     }},
    {"find null seeds", kBad,
     [](Arrays& a) {
       // A null seed array is refused when its capacity is 3. FindSeedsCountsAllAndListsWhatFits
       // shows that null with capacity 0 is accepted.
       return exhibgen_find_seeds(2, kTimes.data(), kTravel.data(), nullptr, 3, &a.count);
     }},
    {"find null count", kBad,
     [](Arrays& a) {
       return exhibgen_find_seeds(2, kTimes.data(), kTravel.data(), a.seeds.data(), a.seeds.size(),
                                  nullptr);
     }},
    {"find a time of 7", kBad,
     [](Arrays& a) {
       // A valid travel matrix with the single changed time.
       return exhibgen_find_seeds(2, kTime_of_seven.data(), kTravel.data(), a.seeds.data(),
                                  a.seeds.size(), &a.count);
     }},
    {"find S not symmetric", kBad,
     [](Arrays& a) {
       return exhibgen_find_seeds(2, kTimes.data(), kNot_symmetric.data(), a.seeds.data(),
                                  a.seeds.size(), &a.count);
     }},
};

TEST(C_interface, RefusesBadArgumentsWithTheirCodesAndWritesNothing) {
  for (const Refusal& refusal : kRefusals) {
    // Fresh arrays for each refusal, so one call's writes cannot hide another's.
    Arrays arrays;
    EXPECT_EQ(refusal.make(arrays), refusal.code) << refusal.call;
    // exhibgen_text reports 0 as the length of what it did not make.
    if (arrays.length != 77) {
      // Any other change of length means the call wrote something it should not have.
      EXPECT_EQ(arrays.length, 0u) << refusal.call;
    }
    EXPECT_TRUE(arrays.Untouched()) << refusal.call;
  }
}

// Where a text goes wrong, as the library's parse_error says.
TEST(C_interface, AFaultyTextGivesWhereAndWhyAndNoValues) {
  // The empty text, "2001 2001", kTwo with its last four bytes cut, kTwo with a trailing "0", and
  // kTwo with byte 11 replaced by '7'. The library must refuse each of them.
  for (const std::string& text :
       {std::string(), std::string("2001 2001\r\n"), kTwo.substr(0, kTwo.size() - 4), kTwo + "0",
        kTwo.substr(0, 11) + "7" + kTwo.substr(12)}) {
    SCOPED_TRACE(text);
    std::string reason;
    std::size_t line = 0;
    std::size_t column = 0;
    try {
      exhibgen::parse(text);
      FAIL() << "the library reads it";
    } catch (const exhibgen::parse_error& error) {
      reason = error.reason();
      line = error.line();
      column = error.column();
    }
    Arrays arrays;
    exhibgen_parse_fault fault{};
    // The capacity of 7 would hold the instance of 2, so the refusal comes from the text and not
    // from room.
    EXPECT_EQ(exhibgen_parse(text.data(), text.size(), 7, &arrays.n, arrays.times.data(),
                             arrays.travel.data(), &fault),
              EXHIBGEN_PARSE_FAULT);
    EXPECT_EQ(fault.line, line);
    EXPECT_EQ(fault.column, column);
    EXPECT_STREQ(fault.reason, reason.c_str());
    // A fault sets n to -1. It is put back to -5 so that Untouched checks only the arrays.
    EXPECT_EQ(arrays.n, -1);
    arrays.n = -5;
    EXPECT_TRUE(arrays.Untouched());
    // Without a fault to fill.
    EXPECT_EQ(exhibgen_parse(text.data(), text.size(), 7, &arrays.n, arrays.times.data(),
                             arrays.travel.data(), nullptr),
              EXHIBGEN_PARSE_FAULT);
  }
}

TEST(C_interface, ATextLargerThanTheArraysGivesItsSizeAndNoValues) {
  // An instance of 9 needs 81 times and 100 travel cells, more than Arrays hold and more than the
  // capacity of 7.
  const std::string text = Text(7, 9);
  Arrays arrays;
  EXPECT_EQ(exhibgen_parse(text.data(), text.size(), 7, &arrays.n, arrays.times.data(),
                           arrays.travel.data(), nullptr),
            EXHIBGEN_BUFFER_TOO_SMALL);
  // The n of the text is still reported, so a caller can size its arrays and call again.
  EXPECT_EQ(arrays.n, 9);
  arrays.n = -5;
  EXPECT_TRUE(arrays.Untouched());
  // The empty instance needs no times at all.
  std::int32_t n = -1;
  std::int32_t travel = -1;
  // Four bytes with a bare line feed and capacity 0. Null times are accepted because n 0 needs
  // none, and the single travel cell is 0.
  EXPECT_EQ(exhibgen_parse("0 0\n", 4, 0, &n, nullptr, &travel, nullptr), EXHIBGEN_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(travel, 0);
}

TEST(C_interface, SeedTablesAndTheirIndexAreTheLibrarys) {
  // The cases are an empty table, a short one, one of n_max 2000, and one whose master is
  // 2147483646, the largest accepted, since kMax is refused.
  for (const auto& [count, n_max, master] :
       {std::tuple{0, 1, 1}, {5, 20, 1}, {100, 2000, 314159265}, {7, 1, 2147483646}}) {
    // One cell more than the table, kept at -5 to catch a write past its end.
    std::vector<std::int32_t> seeds(static_cast<std::size_t>(count) + 1, -5);
    ASSERT_EQ(exhibgen_seed_table(count, n_max, master, seeds.data()), EXHIBGEN_OK);
    const std::vector<std::int32_t> expected = exhibgen::seed_table(count, n_max, master);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), seeds.begin()));
    EXPECT_EQ(seeds.back(), -5) << "written past the table";
    // Every third seed is looked up (k 0 and 3 for count 5), and each must give back its own
    // position.
    for (int k = 0; k < count; k += 3) {
      std::int32_t index = -5;
      ASSERT_EQ(
          exhibgen_seed_table_index(expected[static_cast<std::size_t>(k)], n_max, master, &index),
          EXHIBGEN_OK);
      EXPECT_EQ(index, k);
    }
  }
  // The longest table for n_max 2000; 0 and negative seeds are in none.
  const std::int32_t longest = static_cast<std::int32_t>(2147483646 / 6001000);
  EXPECT_EQ(exhibgen_seed_table(longest + 1, 2000, 1, nullptr), EXHIBGEN_BAD_ARGUMENT);
  for (std::int32_t seed : {0, -1, kMin}) {
    std::int32_t index = -5;
    // These seeds are found in no table, which is a successful answer of index -1 and not an
    // error.
    EXPECT_EQ(exhibgen_seed_table_index(seed, 20, 1, &index), EXHIBGEN_OK);
    EXPECT_EQ(index, -1);
  }
}

TEST(C_interface, FindSeedsCountsAllAndListsWhatFits) {
  // Seed 12345 with n 3 is an instance that exactly two seeds draw: -115428 and 12345, listed in
  // increasing order.
  const exhibgen::Instance instance = exhibgen::generate(12345, 3);
  const std::vector<std::int32_t> times = Matrix(instance.time_matrix());
  const std::vector<std::int32_t> travel = Matrix(instance.travel_matrix());
  std::vector<std::int32_t> seeds(3, -5);
  std::uint64_t count = 0;
  ASSERT_EQ(exhibgen_find_seeds(3, times.data(), travel.data(), seeds.data(), 3, &count),
            EXHIBGEN_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(seeds, (std::vector<std::int32_t>{-115428, 12345, -5}));
  seeds.assign(3, -5);
  // With room for one seed only the smaller is listed, yet the count stays 2 and the other cells
  // keep -5.
  ASSERT_EQ(exhibgen_find_seeds(3, times.data(), travel.data(), seeds.data(), 1, &count),
            EXHIBGEN_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(seeds, (std::vector<std::int32_t>{-115428, -5, -5}));
  // A null list with capacity 0 asks for the count alone.
  ASSERT_EQ(exhibgen_find_seeds(3, times.data(), travel.data(), nullptr, 0, &count), EXHIBGEN_OK);
  EXPECT_EQ(count, 2u);
  // Every seed draws the empty instance.
  const std::int32_t empty_travel = 0;
  // For n 0 the count reaches 2^32, beyond 32 bits, and the first two seeds listed are the two
  // lowest, kMin and kMin + 1.
  ASSERT_EQ(exhibgen_find_seeds(0, nullptr, &empty_travel, seeds.data(), 2, &count), EXHIBGEN_OK);
  EXPECT_EQ(count, std::uint64_t{1} << 32);
  EXPECT_EQ(seeds, (std::vector<std::int32_t>{kMin, kMin + 1, -5}));
}

TEST(C_interface, EveryCodeHasASentenceAndTheVersionIsTheLibrarys) {
  std::vector<std::string> sentences;
  // The six codes each need a sentence that ends with a period and differs from all the others.
  for (int code : {EXHIBGEN_OK, EXHIBGEN_BAD_ARGUMENT, EXHIBGEN_N_OUT_OF_RANGE,
                   EXHIBGEN_BUFFER_TOO_SMALL, EXHIBGEN_NO_MEMORY, EXHIBGEN_PARSE_FAULT}) {
    const std::string sentence = exhibgen_strerror(code);
    EXPECT_TRUE(sentence.ends_with('.')) << sentence;
    EXPECT_EQ(std::count(sentences.begin(), sentences.end(), sentence), 0) << sentence;
    sentences.push_back(sentence);
  }
  // -1 and 6 are outside the codes and get the shared sentence for unknown numbers.
  EXPECT_STREQ(exhibgen_strerror(-1), "The number is not an exhibgen code.");
  EXPECT_STREQ(exhibgen_strerror(6), "The number is not an exhibgen code.");
  EXPECT_STREQ(exhibgen_version(), exhibgen::version());
}

}  // namespace
