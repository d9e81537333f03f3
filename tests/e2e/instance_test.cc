// The program's echo and instance file, byte for byte.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace {

// What a run to a disk file echoes: the name, the seed and N as converted,
// then the name again with no line end.
std::string Echo(const std::string& name, const std::string& seed, const std::string& count) {
  return Lines({name, seed, count}) + name;
}

// One fixture: the arguments that follow the file name, the seed and count the program must echo
// once converted, and the exact bytes out.txt must hold.
struct Instance_case {
  const char* label;
  // May be empty or hold more than two words; NoSeedActsAsZero passes none and
  // FurtherArgumentsIgnored passes four.
  std::vector<std::string> arguments;  // after the file name
  std::string echoed_seed;
  std::string echoed_count;
  std::string file;
};

void PrintTo(const Instance_case& c, std::ostream* out) { *out << c.label; }

class Instance_file : public ::testing::TestWithParam<Instance_case> {};

TEST_P(Instance_file, EchoAndFileAreExact) {
  const Instance_case& c = GetParam();
  Scratch_folder folder;
  // The file name always comes first, so every case writes out.txt in its own fresh folder, and
  // the fixture's words follow it unchanged.
  std::vector<std::string> arguments{"out.txt"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const Program_run run = Run_program(folder, arguments);
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_error, "");
  // The echo shows converted values, not the words as typed: "$ff" is echoed as 255, and a missing
  // count as 0.
  EXPECT_EQ(run.standard_output, Echo("out.txt", c.echoed_seed, c.echoed_count));
  EXPECT_EQ(Read_file(folder / "out.txt"), c.file);
}

// An N below 1 gives the same file for every seed.
const Instance_case kInstances[] = {
    {"Seed1N1", {"1", "1"}, "1", "1", Known_text(1, 1)},
    {"Seed1N2", {"1", "2"}, "1", "2", Known_text(1, 2)},
    {"Seed1N3", {"1", "3"}, "1", "3", Known_text(1, 3)},
    {"Seed12345N3", {"12345", "3"}, "12345", "3", Known_text(12345, 3)},
    {"Seed0", {"0", "2"}, "0", "2", Known_text(0, 2)},
    {"MalformedSeedActsAsZero", {"abc", "2"}, "0", "2", Known_text(0, 2)},
    {"NoSeedActsAsZero", {}, "0", "0", Known_text(1, 0)},
    {"NoCount", {"1"}, "1", "0", Known_text(1, 0)},
    {"CountZero", {"1", "0"}, "1", "0", Known_text(1, 0)},
    {"CountNegative", {"1", "-3"}, "1", "-3", Known_text(1, -3)},
    {"CountMostNegative", {"1", "-2147483648"}, "1", "-2147483648", Known_text(1, INT32_MIN)},
    {"CountInHex", {"1", "$2"}, "1", "2", Known_text(1, 2)},
    {"SeedInBase16", {"16#ff", "2"}, "255", "2", exhibgen::to_text(exhibgen::generate(255, 2))},
    {"SeedInHex", {"$ff", "2"}, "255", "2", exhibgen::to_text(exhibgen::generate(255, 2))},
    {"SeedWithOneTrailingCharacter", {"1x", "1"}, "1", "1", Known_text(1, 1)},
    {"SeedCutTo20Characters",
     {"1234567890123456789012345", "0"},
     "-350287150",
     "0",
     Known_text(1, 0)},
    {"SeedWrapsModulo2To32", {"4294967297", "1"}, "1", "1", Known_text(1, 1)},
    {"FurtherArgumentsIgnored", {"1", "1", "extra", "more"}, "1", "1", Known_text(1, 1)},
};

// Each label becomes the test's name, so labels must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, Instance_file, ::testing::ValuesIn(kInstances),
                         [](const auto& info) { return std::string(info.param.label); });

// Properties of the largest instances, which the fixtures do not reach.
TEST(LargestInstance, IsWellFormedAndRepeatable) {
  for (const char* seed : {"1", "-1", "2147483647", "-2147483648", "-739934420"}) {
    SCOPED_TRACE(seed);
    Scratch_folder first;
    Scratch_folder second;
    // 20 is the largest count the program accepts, since 21 is refused; two runs into separate
    // folders must agree on both echo and file.
    const Program_run run = Run_program(first, {"out.txt", seed, "20"});
    const Program_run again = Run_program(second, {"out.txt", seed, "20"});
    EXPECT_EQ(run.exit_status, 0) << Described(run);
    EXPECT_EQ(run.standard_output, again.standard_output);
    const std::string file = Read_file(first / "out.txt");
    EXPECT_EQ(file, Read_file(second / "out.txt"));

    // 61 lines, each ended by 13, 10, with no lone line feed or return.
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass cuts out the text before the next 13, 10 pair and moves start past that pair, so
    // after the loop start is just past the last pair.
    for (size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(file.substr(start, end - start));
    }
    // Equal to the size only when the file ends with a line end: "a\r\nb\r\n" gives lines a and b,
    // and start 6.
    EXPECT_EQ(start, file.size());
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[0], "20 20");
    for (const std::string& line : lines) {
      // The pairs are already cut out, so any 13 or 10 still in a line is a lone return or line
      // feed.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
  }
}

// A new file may be read and written by everyone, less what the umask
// takes away.
TEST(NewFile, HasMode0666LessTheUmask) {
  if (Testing_windows_program()) GTEST_SKIP() << "Windows files have no permission bits";
  // 0 keeps 0666, 022 gives 0644, 027 gives 0640 and 077 gives 0600.
  for (const int mask : {0, 022, 027, 077}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    Scratch_folder folder;
    Run_setup setup;
    // Run_program applies this with umask in the child before the program starts.
    setup.file_mode_mask = mask;
    const Program_run run = Run_program(folder, {"out.txt", "1", "1"}, setup);
    EXPECT_EQ(run.exit_status, 0) << Described(run);
    struct stat status;
    ASSERT_EQ(stat((folder / "out.txt").c_str(), &status), 0);
    // Masking with 07777 drops the file-type bits but keeps setuid, setgid and sticky, so any of
    // those being set would also fail.
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask));
  }
}

TEST(ExistingFile, IsTruncatedToTheNewInstance) {
  Scratch_folder folder;
  // If the old file were overwritten without truncation, its trailing x's would remain after the
  // new text, and the whole-file comparison would fail.
  Write_file(folder / "out.txt", std::string(5000, 'x'));
  const Program_run run = Run_program(folder, {"out.txt", "1", "1"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(Read_file(folder / "out.txt"), Known_text(1, 1));
}

}  // namespace
