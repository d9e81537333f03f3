/*
 * Checks Strip_name and Names_standard_output. Strip_name rewrites a name in place, never
 * lengthening it: it drops trailing "/", "\" and ":" but keeps a bare root such as "/", "C:\" or
 * "C:". Each "/" that remains becomes the separator given, while "\" stays as it is.
 * Names_standard_output accepts only the empty name and "-".
 */
#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

// The same rule everywhere; only the separator that "/" becomes differs.
struct Strip_case {
  std::string name;
  std::string with_slash;      // separator "/"
  std::string with_backslash;  // separator "\"
};

// Prints only the name, so a failing case is told apart by its input.
void PrintTo(const Strip_case& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class Strip_name_table : public ::testing::TestWithParam<Strip_case> {};

// Runs each name with both separators. The sentinel byte and the two bounds on the returned length
// prove that nothing is written past the name.
TEST_P(Strip_name_table, RewritesInPlaceAndNeverGrows) {
  const Strip_case& c = GetParam();
  for (const char separator : {'/', '\\'}) {
    SCOPED_TRACE(separator);
    // A byte past the name that a longer result would show.
    std::string buffer = c.name + '#';
    const int32_t length =
        Strip_name(buffer.data(), static_cast<int32_t>(c.name.size()), separator);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, static_cast<int32_t>(c.name.size()));
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)),
              separator == '/' ? c.with_slash : c.with_backslash);
    // The '#' after the name must be intact, so the rewrite stayed within the given length.
    EXPECT_EQ(buffer.back(), '#');
  }
}

// For example, "out/\\:/" loses all four trailing characters and becomes "out". "C:\\\\" keeps one
// backslash as the root. " x / " is unchanged apart from its "/", because it ends in a blank.
INSTANTIATE_TEST_SUITE_P(
    Names, Strip_name_table,
    ::testing::Values(Strip_case{"", "", ""}, Strip_case{"-", "-", "-"},
                      Strip_case{"out.txt", "out.txt", "out.txt"},
                      Strip_case{"out.txt/", "out.txt", "out.txt"},
                      Strip_case{"out.txt///", "out.txt", "out.txt"},
                      Strip_case{"out.txt\\", "out.txt", "out.txt"},
                      Strip_case{"out.txt:", "out.txt", "out.txt"},
                      Strip_case{"out/\\:/", "out", "out"}, Strip_case{"x/\\", "x", "x"},
                      Strip_case{"dir/out.txt", "dir/out.txt", "dir\\out.txt"},
                      Strip_case{"a/b/c/", "a/b/c", "a\\b\\c"}, Strip_case{"/", "/", "\\"},
                      Strip_case{"\\", "\\", "\\"}, Strip_case{"//", "/", "\\"},
                      Strip_case{"C:", "C:", "C:"}, Strip_case{"C:\\", "C:\\", "C:\\"},
                      Strip_case{"C:/", "C:/", "C:\\"}, Strip_case{"a:/", "a:/", "a:\\"},
                      Strip_case{"C:\\\\", "C:\\", "C:\\"}, Strip_case{"C:x/", "C:x", "C:x"},
                      Strip_case{"ab:", "ab", "ab"}, Strip_case{" x / ", " x / ", " x \\ "}));

// Only the exact strings count; " -" and "--" are ordinary file names.
TEST(Names_standard_output, OnlyEmptyAndDash) {
  EXPECT_TRUE(Names_standard_output(""));
  EXPECT_TRUE(Names_standard_output("-"));
  EXPECT_FALSE(Names_standard_output("--"));
  EXPECT_FALSE(Names_standard_output(" -"));
  EXPECT_FALSE(Names_standard_output("x"));
}

}  // namespace
