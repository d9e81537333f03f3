// Where the instance goes for a given file name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "e2e/program_run.h"

namespace {

const std::string kSeed1N1 = Lines({"1 1", "8 ", "3 3", "0  "});

struct Name_case {
  const char* label;
  std::string argument;   // the file name given
  std::string echoed;     // the name echoed (cut to 20 characters)
  std::string made;       // the file that must hold the instance
};

void PrintTo(const Name_case& c, std::ostream* out) { *out << c.label; }

class File_name : public ::testing::TestWithParam<Name_case> {};

TEST_P(File_name, InstanceLandsInTheNamedFile) {
  const Name_case& c = GetParam();
  Scratch_folder folder;
  Make_folder(folder / "sub");
  const Program_run run = Run_program(folder, {c.argument, "1", "1"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, Lines({c.echoed, "1", "1"}) + c.echoed);
  ASSERT_TRUE(Exists(folder / c.made));
  EXPECT_EQ(Read_file(folder / c.made), kSeed1N1);
}

const Name_case kNames[] = {
    {"Plain", "out.txt", "out.txt", "out.txt"},
    {"InSubfolder", "sub/out.txt", "sub/out.txt", "sub/out.txt"},
    {"TrailingSlashDropped", "out.txt/", "out.txt/", "out.txt"},
    {"BlanksKept", " out.txt ", " out.txt ", " out.txt "},
    {"Exactly20Characters", "abcdefghij0123456789", "abcdefghij0123456789",
     "abcdefghij0123456789"},
    {"CutTo20Characters", "abcdefghij0123456789XYZAB", "abcdefghij0123456789",
     "abcdefghij0123456789"},
};

INSTANTIATE_TEST_SUITE_P(Names, File_name, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(File_name_standard_output, DashFollowsTheEchoOnItsLine) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {"-", "1", "1"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, Lines({"-", "1", "1"}) + "-" + kSeed1N1);
  EXPECT_FALSE(Exists(folder / "-"));
}

TEST(File_name_standard_output, EmptyNameStartsTheInstanceOnItsOwnLine) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {"", "1", "1"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, Lines({"", "1", "1"}) + kSeed1N1);
}

TEST(File_name_standard_output, NoArgumentsAtAll) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, Lines({"", "0", "0", "0 0"}));
}

}  // namespace
