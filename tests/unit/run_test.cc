// The run sequence over the fake platform: what reaches the streams and
// the files, and in which order.
#include "generator/run.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/io_error.h"
#include "support/fake_platform.h"
#include "support/pending_io_error.h"

namespace {

using Calls = std::vector<std::string>;

// Every test starts and ends with no pending I/O error and an empty fake platform.
class Run_sequence : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear_pending_io_error();
    Reset_fake_platform();
  }
  void TearDown() override {
    Clear_pending_io_error();
    Reset_fake_platform();
  }

  // Runs the program with ARGUMENTS after its name.
  static int Run(std::initializer_list<const char*> arguments) {
    // Kept static so the argument strings stay valid after Run returns, in case the run recorded
    // the pointers.
    static std::vector<std::string> words;
    words.assign({"exhibgen"});
    words.insert(words.end(), arguments.begin(), arguments.end());
    static std::vector<char*> vector;
    vector.clear();
    for (std::string& word : words) vector.push_back(word.data());
    // A null pointer ends the vector, as it ends argv.
    vector.push_back(nullptr);
    char* environment[] = {nullptr};
    return Run_exhibgen(static_cast<int32_t>(words.size()), vector.data(), environment);
  }
};

TEST_F(Run_sequence, EchoesBeforeBindingAndOpening) {
  EXPECT_EQ(Run({"out.txt", "1", "1"}), 0);
  // The order is fixed: the three arguments are echoed, the name is checked for a directory, the
  // name is echoed again without a line end, then the file is opened; the file is closed last.
  const Calls expected_start = {"write <stdout>",       "write <stdout>", "write <stdout>",
                                "is_directory out.txt", "write <stdout>", "open out.txt"};
  ASSERT_GE(Fake().calls.size(), expected_start.size());
  EXPECT_EQ(Calls(Fake().calls.begin(), Fake().calls.begin() + 6), expected_start);
  EXPECT_EQ(Fake().calls.back(), "close out.txt");
  EXPECT_EQ(Stream(kFake_standard_output), "out.txt\r\n1\r\n1\r\nout.txt");
  EXPECT_EQ(Stream("out.txt"), "1 1\r\n8 \r\n3 3\r\n0  \r\n");
  EXPECT_EQ(Stream(kFake_standard_error), "");
}

TEST_F(Run_sequence, FailedEchoBindsAndOpensNothing) {
  // The first echo meets no room. The error stays pending with the description "Output", nothing
  // else is called, and the status is still 0.
  Fake().write_script = {kWrite_no_room};
  EXPECT_EQ(Run({"out.txt", "1", "3"}), 0);
  EXPECT_EQ(Fake().calls, Calls{"write <stdout>"});
  EXPECT_EQ(Pending_io_error.number, kError_when_writing);
  EXPECT_STREQ(Pending_io_error.description, "Output");
}

TEST_F(Run_sequence, TooManyExhibitionsWriteOnlyTheirLine) {
  // 21 is one more than the limit of 20. Only the error line is written, and standard output stays
  // empty.
  EXPECT_EQ(Run({"out.txt", "1", "21"}), kStatus_too_many_exhibitions);
  EXPECT_EQ(Fake().calls, Calls{"write <stderr>"});
  EXPECT_EQ(Stream(kFake_standard_error),
            "exhibgen: the number of exhibitions must be at most 20, not 21\r\n");
  EXPECT_EQ(Stream(kFake_standard_output), "");
}

TEST_F(Run_sequence, DirectoryIsNeverOpened) {
  // The trailing "/" is stripped and "dir" is found to be a directory. Echoes still appear, but
  // nothing is opened and the status is 0.
  Fake().directories = {"dir"};
  EXPECT_EQ(Run({"dir/", "1", "2"}), 0);
  EXPECT_TRUE(Fake().opens.empty());
  EXPECT_EQ(Stream(kFake_standard_output), "dir/\r\n1\r\n2\r\ndir/");
  EXPECT_EQ(Pending_io_error.number, kCannot_open_directory);
}

}  // namespace
