// Where the instance goes for a given file name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace {

const std::string kSeed1N1 = Lines({"1 1", "8 ", "3 3", "0  "});

struct Name_case {
  const char* label;
  std::string argument;              // the file name given
  std::string echoed;                // the name echoed (cut to 20 characters)
  std::string made;                  // the file that must hold the instance
  std::string made_on_windows = "";  // where Windows differs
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
  const std::string made =
      Testing_windows_program() && !c.made_on_windows.empty() ? c.made_on_windows : c.made;
  ASSERT_TRUE(Exists(folder / made));
  EXPECT_EQ(Read_file(folder / made), kSeed1N1);
}

const Name_case kNames[] = {
    {"Plain", "out.txt", "out.txt", "out.txt"},
    {"InSubfolder", "sub/out.txt", "sub/out.txt", "sub/out.txt"},
    {"TrailingSlashDropped", "out.txt/", "out.txt/", "out.txt"},
    // Windows itself drops the trailing blank of a file name.
    {"BlanksKept", " out.txt ", " out.txt ", " out.txt ", " out.txt"},
    // Backslashes and colons are separators on Windows only.
    {"BackslashSeparator", "sub\\out.txt", "sub\\out.txt", "sub\\out.txt", "sub/out.txt"},
    {"TrailingBackslash", "out.txt\\", "out.txt\\", "out.txt\\", "out.txt"},
    {"TrailingColon", "out.txt:", "out.txt:", "out.txt:", "out.txt"},
    {"Exactly20Characters", "abcdefghij0123456789", "abcdefghij0123456789", "abcdefghij0123456789"},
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

// The platform's wildcard expansion on Windows: "*.txt" becomes a.txt and
// b.txt, so b.txt is the seed (malformed, 0) and the "1" after it is N.
// Elsewhere the program sees the pattern itself.
TEST(File_name_wildcard, IsExpandedOnWindowsOnly) {
  Scratch_folder folder;
  Write_file(folder / "a.txt", "old");
  Write_file(folder / "b.txt", "old");
  const Program_run run = Run_program(folder, {"*.txt", "1", "1"});
  EXPECT_EQ(run.exit_status, 0);
  if (Testing_windows_program()) {
    EXPECT_EQ(run.standard_output, Lines({"a.txt", "0", "1"}) + "a.txt");
    EXPECT_EQ(Read_file(folder / "a.txt"), Lines({"1 1", "8 ", "2 2", "0  "}));
    EXPECT_EQ(List_folder(folder.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
  } else {
    EXPECT_EQ(run.standard_output, Lines({"*.txt", "1", "1"}) + "*.txt");
    EXPECT_EQ(Read_file(folder / "*.txt"), kSeed1N1);
    EXPECT_EQ(Read_file(folder / "a.txt"), "old");
  }
  EXPECT_EQ(Read_file(folder / "b.txt"), "old");
}

// A drive root names a directory: nothing is opened, the run ends as usual.
TEST(File_name_drive_root, CreatesNothing) {
  if (!Testing_windows_program()) GTEST_SKIP() << "drives exist on Windows only";
  for (const char* root : {"C:\\", "C:", "C:/", "Z:\\"}) {
    SCOPED_TRACE(root);
    Scratch_folder folder;
    const Program_run run = Run_program(folder, {root, "1", "1"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, Lines({root, "1", "1"}) + root);
    EXPECT_EQ(List_folder(folder.path()), std::vector<std::string>{});
  }
}

// A pipe gets the same bytes as a file: line ends included.
TEST(File_name_standard_output, PipedOutputIsTheSame) {
  Scratch_folder folder;
  Run_setup setup;
  setup.output = Output_target::kPipe;
  const Program_run run = Run_program(folder, {"-", "1", "1"}, setup);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, Lines({"-", "1", "1"}) + "-" + kSeed1N1);
}

}  // namespace
