// Files and streams that cannot be written: skipped in silence, status 0.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace {

using Names = std::vector<std::string>;

std::string Echo(const std::string& name) { return Lines({name, "1", "2"}) + name; }

struct Unwritable_case {
  const char* label;
  std::string name;
};

void PrintTo(const Unwritable_case& c, std::ostream* out) { *out << c.label; }

class Unwritable_file : public ::testing::TestWithParam<Unwritable_case> {};

TEST_P(Unwritable_file, EchoIsWrittenAndNothingIsMade) {
  const Unwritable_case& c = GetParam();
  Scratch_folder folder;
  Make_folder(folder / "dir");
  Write_file(folder / "regular", "kept");
  const Program_run run = Run_program(folder, {c.name, "1", "2"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, Echo(c.name));
  EXPECT_EQ(List_folder(folder.path()), (Names{"dir", "regular"}));
  EXPECT_EQ(List_folder(folder / "dir"), Names{});
  EXPECT_EQ(Read_file(folder / "regular"), "kept");
}

const Unwritable_case kUnwritable[] = {
    {"ExistingDirectory", "dir"},
    {"ExistingDirectoryWithSlash", "dir/"},
    {"MissingFolder", "missing/out.txt"},
    {"PathThroughRegularFile", "regular/out.txt"},
    // A disk that is full: under Wine, /dev/full is reached as Z:\\dev\\full.
    {"FullDevice", "/dev/full"},
    // A drive prefix keeps its separator: a folder that does not exist, or
    // the root of a drive.
    {"DrivePrefixWithSeparator", "a:/"},
};

INSTANTIATE_TEST_SUITE_P(Names, Unwritable_file, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.label); });

struct Broken_output_case {
  const char* label;
  Output_target output;
};

void PrintTo(const Broken_output_case& c, std::ostream* out) { *out << c.label; }

class Unwritable_standard_output : public ::testing::TestWithParam<Broken_output_case> {};

// The echo fails first, so the instance file is neither created nor, when
// it exists, truncated.
TEST_P(Unwritable_standard_output, InstanceFileIsLeftAlone) {
  Scratch_folder folder;
  Write_file(folder / "old.txt", "kept");
  for (const char* name : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    Run_setup setup;
    setup.output = GetParam().output;
    const Program_run run = Run_program(folder, {name, "1", "2"}, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << Described(run);
    EXPECT_EQ(run.standard_error, "");
  }
  EXPECT_EQ(List_folder(folder.path()), Names{"old.txt"});
  EXPECT_EQ(Read_file(folder / "old.txt"), "kept");
}

const Broken_output_case kBrokenOutputs[] = {
    {"FullDevice", Output_target::kFull},
    {"PipeWithoutReader", Output_target::kBrokenPipe},
};

INSTANTIATE_TEST_SUITE_P(Streams, Unwritable_standard_output, ::testing::ValuesIn(kBrokenOutputs),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Too_many_exhibitions, AreRefusedBeforeAnythingIsWritten) {
  Scratch_folder folder;
  Write_file(folder / "out.txt", "kept");
  for (const char* count : {"21", "2147483647", "$7fffffff"}) {
    SCOPED_TRACE(count);
    const std::string converted = count[0] == '$' ? "2147483647" : count;
    const Program_run run = Run_program(folder, {"out.txt", "1", count});
    EXPECT_EQ(run.exit_status, 2) << Described(run);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, Reported_name(Program_path()) +
                                      ": the number of exhibitions must be at most 20, not " +
                                      converted + "\r\n");
  }
  EXPECT_EQ(List_folder(folder.path()), Names{"out.txt"});
  EXPECT_EQ(Read_file(folder / "out.txt"), "kept");
}

// The program's name goes into the line unchanged, however long, and its
// line feeds reach the stream as 13, 10 like every other.
TEST(Too_many_exhibitions, LineCarriesTheWholeProgramName) {
  if (Testing_windows_program()) GTEST_SKIP() << "Wine names the program itself";
  struct {
    const char* label;
    std::string name;
    std::string shown;
  } const cases[] = {
      {"5000 bytes", std::string(5000, 'n'), std::string(5000, 'n')},
      {"the longest argument", std::string(131071, 'n'), std::string(131071, 'n')},
      {"line feeds", "\nx\ny\n", "\r\nx\r\ny\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch_folder folder;
    Run_setup setup;
    setup.name = c.name;
    const Program_run run = Run_program(folder, {"out.txt", "1", "21"}, setup);
    EXPECT_EQ(run.exit_status, 2) << Described(run);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error,
              c.shown + ": the number of exhibitions must be at most 20, not 21\r\n");
  }
}

// A file that reaches the size limit fails like a full disk: the file
// keeps what fitted, nothing is reported and the run ends normally.
TEST(File_size_limit, EndsTheFileInSilence) {
  if (Testing_windows_program()) GTEST_SKIP() << "a file-size limit of the process is POSIX";
  Scratch_folder whole;
  ASSERT_EQ(Run_program(whole, {"out.txt", "1", "20"}).exit_status, 0);
  const std::string instance = Read_file(whole / "out.txt");
  ASSERT_GT(instance.size(), 1024u);

  for (const long limit : {1024L, 1000L, 1L}) {
    SCOPED_TRACE(limit);
    Scratch_folder folder;
    Run_setup setup;
    setup.file_size_limit = limit;
    setup.output = Output_target::kPipe;  // a pipe knows no size limit
    const Program_run run = Run_program(folder, {"out.txt", "1", "20"}, setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << Described(run);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, Lines({"out.txt", "1", "20"}) + "out.txt");
    EXPECT_EQ(Read_file(folder / "out.txt"), instance.substr(0, static_cast<size_t>(limit)));
  }
}

}  // namespace
