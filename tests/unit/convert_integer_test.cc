/*
 * Checks Convert_integer, which reads a number from a byte range of given length, always stores a
 * value into its destination and returns a code, zero when the text is accepted. One test checks
 * both results against three tables: both options, further edge cases, and the options left out.
 * Two direct tests cover the length bound and the overwriting of an earlier value. The tables show
 * that overlong digit strings wrap modulo 2^32 rather than fail: "2147483648" stores the minimum
 * and "4294967296" stores 0.
 */
#include "runtime/convert_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

// Both options together, so "$" starts hexadecimal digits and "B#digits" gives an explicit base.
constexpr int32_t kBoth_options = kAllow_base_prefix | kAllow_dollar_hex;
// Preset into the destination so a conversion that left it unwritten shows; no case expects this
// value.
constexpr int32_t kJunk = 0x5a5a5a5a;

// One row: the text, the options passed, the value expected in the destination and the code
// expected back.
struct Conversion_case {
  std::string text;
  int32_t options;
  int32_t value;
  int32_t code;
};

// Lets a failing case print as its text and options rather than as raw struct bytes.
void PrintTo(const Conversion_case& c, std::ostream* out) {
  *out << '"' << c.text << "\" options " << c.options;
}

class Convert_integer_table : public ::testing::TestWithParam<Conversion_case> {};

TEST_P(Convert_integer_table, StoresValueAndReturnsCode) {
  const Conversion_case& c = GetParam();
  // A failing case must still store its value, usually 0, so the preset junk must never survive.
  int32_t destination = kJunk;
  EXPECT_EQ(
      Convert_integer(c.text.data(), static_cast<int32_t>(c.text.size()), c.options, destination),
      c.code);
  EXPECT_EQ(destination, c.value);
}

// Builds a row that uses kBoth_options, which keeps the first table short.
Conversion_case With_both(std::string text, int32_t value, int32_t code) {
  return {std::move(text), kBoth_options, value, code};
}

// Worked values: "16#ff" is 15 * 16 + 15 = 255, and "36#zz" is 35 * 36 + 35 = 1295. Bases 1 and 37
// are refused. A single trailing character keeps the value but returns a non-zero code ("12x"
// stores 12 and returns 3), while two trailing characters store 0 ("12xy" returns 4).
INSTANTIATE_TEST_SUITE_P(
    BothOptions, Convert_integer_table,
    ::testing::Values(
        With_both("", 0, 1), With_both(" ", 0, 2), With_both("12", 12, 0), With_both(" 12", 12, 0),
        With_both("12 ", 12, 3), With_both("12x", 12, 3), With_both("12xy", 0, 4),
        With_both("12abc", 0, 4), With_both("+7", 7, 0), With_both("-7", -7, 0),
        With_both("-0", 0, 0), With_both("007", 7, 0), With_both("+", 0, 2), With_both("- 5", 0, 3),
        With_both("abc", 0, 2), With_both("0x10", 0, 3), With_both("1.5", 0, 3),
        With_both("$10", 16, 0), With_both("-$10", -16, 0), With_both("$", 0, 2),
        With_both("$g", 0, 3), With_both("$1#2", 0, 4), With_both("16#ff", 255, 0),
        With_both("-16#ff", -255, 0), With_both("2#101", 5, 0), With_both("36#zz", 1295, 0),
        With_both("1#1", 0, 3), With_both("37#1", 0, 4), With_both("16#", 0, 4),
        With_both("16#g", 0, 5), With_both("16#1#1", 0, 6), With_both("4294967298#1", 0, 12),
        With_both("2147483647", 2147483647, 0), With_both("2147483648", -2147483647 - 1, 0),
        With_both("-2147483648", -2147483647 - 1, 0), With_both("-2147483649", 2147483647, 0),
        With_both("4294967295", -1, 0), With_both("4294967296", 0, 0),
        With_both("$ffffffff", -1, 0), With_both("99999999999999999999", 1661992959, 0)));

// Blanks are space, tab and line feed only; a carriage return or vertical
// tab is significant wherever it stands. A single character left after a
// number is tolerated, also after a base prefix. A second base prefix is
// refused even when the digits before it would make a valid base ("2").
INSTANTIATE_TEST_SUITE_P(Further, Convert_integer_table,
                         ::testing::Values(With_both("\t\n 42", 42, 0), With_both("42\n", 42, 3),
                                           With_both("16#2#1", 0, 6), With_both("$2#1", 0, 4),
                                           With_both("\r12", 0, 2), With_both("12\r", 12, 3),
                                           With_both("12345678901234567890", -350287150, 0),
                                           With_both("\v1", 0, 2), With_both("+$1F", 31, 0),
                                           With_both("\xb5", 0, 2), With_both("2#102", 2, 5)));

// Without the options "$" is no digit and "#" ends the number.
INSTANTIATE_TEST_SUITE_P(NoOptions, Convert_integer_table,
                         ::testing::Values(Conversion_case{"$10", 0, 0, 2},
                                           Conversion_case{"-$10", 0, 0, 3},
                                           Conversion_case{"12#", 0, 12, 3},
                                           Conversion_case{"16#ff", 0, 0, 4},
                                           Conversion_case{"16#ff", kAllow_dollar_hex, 0, 4},
                                           Conversion_case{"$ff", kAllow_base_prefix, 0, 2},
                                           Conversion_case{"-123", 0, -123, 0}));

// Text of blanks only returns its length plus one. With length 3, "   7" gives 4, just as " "
// gives 2 and "" gives 1 in the table.
TEST(Convert_integer, ReadsNoByteBeyondTheLength) {
  // The bytes after the length would extend the number or spoil it.
  const char buffer[] = "123456#zz";
  int32_t destination = kJunk;
  EXPECT_EQ(Convert_integer(buffer, 3, kBoth_options, destination), 0);
  EXPECT_EQ(destination, 123);
  EXPECT_EQ(Convert_integer(buffer, 0, kBoth_options, destination), 1);
  EXPECT_EQ(destination, 0);
  const char blanks[] = "   7";
  EXPECT_EQ(Convert_integer(blanks, 3, kBoth_options, destination), 4);
  EXPECT_EQ(destination, 0);
}

// A failure stores 0 over the 99 already there, so callers cannot rely on an old value surviving.
TEST(Convert_integer, FailureOverwritesAnEarlierValue) {
  int32_t destination = 99;
  EXPECT_NE(Convert_integer("x", 1, kBoth_options, destination), 0);
  EXPECT_EQ(destination, 0);
}

}  // namespace
