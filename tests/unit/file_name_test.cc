#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct Strip_case {
  std::string name;
  Name_syntax syntax;
  std::string stripped;
};

void PrintTo(const Strip_case& c, std::ostream* out) {
  *out << '"' << c.name << (c.syntax == kPosix_names ? "\" posix" : "\" windows");
}

class Strip_name_table : public ::testing::TestWithParam<Strip_case> {};

TEST_P(Strip_name_table, RewritesInPlaceAndNeverGrows) {
  const Strip_case& c = GetParam();
  // A byte past the name that a longer result would show.
  std::string buffer = c.name + '#';
  const int32_t length = Strip_name(buffer.data(), static_cast<int32_t>(c.name.size()), c.syntax);
  ASSERT_GE(length, 0);
  ASSERT_LE(length, static_cast<int32_t>(c.name.size()));
  EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)), c.stripped);
  EXPECT_EQ(buffer.back(), '#');
}

INSTANTIATE_TEST_SUITE_P(Posix, Strip_name_table,
                         ::testing::Values(Strip_case{"", kPosix_names, ""},
                                           Strip_case{"-", kPosix_names, "-"},
                                           Strip_case{"out.txt", kPosix_names, "out.txt"},
                                           Strip_case{"out.txt/", kPosix_names, "out.txt"},
                                           Strip_case{"out.txt///", kPosix_names, "out.txt"},
                                           Strip_case{"dir/out.txt", kPosix_names, "dir/out.txt"},
                                           Strip_case{"/", kPosix_names, "/"},
                                           Strip_case{"//", kPosix_names, "/"},
                                           Strip_case{"out\\", kPosix_names, "out\\"},
                                           Strip_case{"C:", kPosix_names, "C:"},
                                           Strip_case{" x / ", kPosix_names, " x / "}));

INSTANTIATE_TEST_SUITE_P(
    Windows, Strip_name_table,
    ::testing::Values(
        Strip_case{"", kWindows_names, ""}, Strip_case{"-", kWindows_names, "-"},
        Strip_case{"out.txt/", kWindows_names, "out.txt"},
        Strip_case{"out.txt\\", kWindows_names, "out.txt"},
        Strip_case{"out.txt:", kWindows_names, "out.txt"},
        Strip_case{"out/\\:/", kWindows_names, "out"},
        Strip_case{"dir/out.txt", kWindows_names, "dir\\out.txt"},
        Strip_case{"a/b/c/", kWindows_names, "a\\b\\c"}, Strip_case{"/", kWindows_names, "\\"},
        Strip_case{"\\", kWindows_names, "\\"}, Strip_case{"//", kWindows_names, "\\"},
        Strip_case{"C:", kWindows_names, "C:"}, Strip_case{"C:\\", kWindows_names, "C:\\"},
        Strip_case{"C:/", kWindows_names, "C:\\"}, Strip_case{"C:\\\\", kWindows_names, "C:\\"},
        Strip_case{"C:x/", kWindows_names, "C:x"}, Strip_case{"ab:", kWindows_names, "ab"}));

TEST(Names_standard_output, OnlyEmptyAndDash) {
  EXPECT_TRUE(Names_standard_output(""));
  EXPECT_TRUE(Names_standard_output("-"));
  EXPECT_FALSE(Names_standard_output("--"));
  EXPECT_FALSE(Names_standard_output(" -"));
  EXPECT_FALSE(Names_standard_output("x"));
}

}  // namespace
