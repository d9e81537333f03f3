// Where the instance goes for a given file name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace {

const std::string kSeed1N1 = Lines({"1 1", "8 ", "3 3", "0  "});

// Names follow the same rules on every platform: trailing "/", "\" and ":"
// are dropped, except from a drive prefix such as "C:" or "C:\". Only what
// the operating system then makes of the name differs.
struct Name_case {
  const char* label;
  std::string argument;  // the file name given
  std::string echoed;    // the name echoed (cut to 20 characters)
  std::string made;      // the file that must hold the instance
  // Where Windows differs: the file it makes, or "" when it makes none.
  const char* made_on_windows = nullptr;
};

void PrintTo(const Name_case& c, std::ostream* out) { *out << c.label; }

class File_name : public ::testing::TestWithParam<Name_case> {};

TEST_P(File_name, InstanceLandsInTheNamedFile) {
  const Name_case& c = GetParam();
  Scratch_folder folder;
  Make_folder(folder / "sub");
  const Program_run run = Run_program(folder, {c.argument, "1", "1"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, Lines({c.echoed, "1", "1"}) + c.echoed);
  const std::string made =
      Testing_windows_program() && c.made_on_windows != nullptr ? c.made_on_windows : c.made;
  if (made.empty()) {
    EXPECT_EQ(List_folder(folder.path()), std::vector<std::string>{"sub"});
  } else {
    ASSERT_TRUE(Exists(folder / made));
    EXPECT_EQ(Read_file(folder / made), kSeed1N1);
  }
}

const Name_case kNames[] = {
    {"Plain", "out.txt", "out.txt", "out.txt"},
    {"InSubfolder", "sub/out.txt", "sub/out.txt", "sub/out.txt"},
    {"TrailingSlashDropped", "out.txt/", "out.txt/", "out.txt"},
    {"TrailingBackslashDropped", "out.txt\\", "out.txt\\", "out.txt"},
    {"TrailingColonDropped", "out.txt:", "out.txt:", "out.txt"},
    {"TrailingSeparatorsDropped", "x/\\", "x/\\", "x"},
    // Windows itself drops the trailing blank of a file name.
    {"BlanksKept", " out.txt ", " out.txt ", " out.txt ", " out.txt"},
    // A backslash inside a name is a separator on Windows only.
    {"BackslashInside", "sub\\out.txt", "sub\\out.txt", "sub\\out.txt", "sub/out.txt"},
    // A drive prefix stays whole: a file elsewhere, a drive (here one that
    // does not exist) on Windows.
    {"DrivePrefixKeptWhole", "Q:", "Q:", "Q:", ""},
    {"Exactly20Characters", "abcdefghij0123456789", "abcdefghij0123456789", "abcdefghij0123456789"},
    {"CutTo20Characters", "abcdefghij0123456789XYZAB", "abcdefghij0123456789",
     "abcdefghij0123456789"},
};

INSTANTIATE_TEST_SUITE_P(Names, File_name, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Every line feed the program writes reaches the stream as 13, 10, also
// one inside a name; Windows allows no line feed in a file name.
TEST(File_name_line_feed, IsWrittenAsALineEndEverywhere) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {"a\nb", "1", "0"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, "a\r\nb\r\n1\r\n0\r\na\r\nb");
  if (Testing_windows_program()) {
    EXPECT_EQ(List_folder(folder.path()), std::vector<std::string>{});
  } else {
    EXPECT_EQ(Read_file(folder / "a\nb"), Lines({"0 0"}));
  }
}

TEST(File_name_standard_output, DashFollowsTheEchoOnItsLine) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {"-", "1", "1"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_output, Lines({"-", "1", "1"}) + "-" + kSeed1N1);
  EXPECT_FALSE(Exists(folder / "-"));
}

TEST(File_name_standard_output, EmptyNameStartsTheInstanceOnItsOwnLine) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {"", "1", "1"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_output, Lines({"", "1", "1"}) + kSeed1N1);
}

TEST(File_name_standard_output, NoArgumentsAtAll) {
  Scratch_folder folder;
  const Program_run run = Run_program(folder, {});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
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
  EXPECT_EQ(run.exit_status, 0) << Described(run);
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
    EXPECT_EQ(run.exit_status, 0) << Described(run);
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
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_output, Lines({"-", "1", "1"}) + "-" + kSeed1N1);
}

}  // namespace
