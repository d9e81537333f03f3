// The library and the program write the same instances, byte for byte.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/program_run.h"

namespace {

// The parameter is the seed; each test compares the program's file with the library's text for
// every N from 1 to 20.
class Library_parity : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(Library_parity, TextIsTheProgramsFileForEveryN) {
  const std::int32_t seed = GetParam();
  // 20 is the largest count the program accepts.
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(::testing::Message() << "n " << n);
    Scratch_folder folder;
    const Program_run run =
        Run_program(folder, {"out.txt", std::to_string(seed), std::to_string(n)});
    ASSERT_EQ(run.exit_status, 0) << Described(run);
    EXPECT_EQ(Read_file(folder / "out.txt"), exhibgen::to_text(exhibgen::generate(seed, n)));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Library_parity,
                         ::testing::Values(1, 0, -1, 12345, 2147483647, -2147483647 - 1, -739934420,
                                           -1479741067, 987654321),
                         [](const auto& info) {
                           const std::int32_t seed = info.param;
                           // Test names may not contain '-', so a negative seed is named minus
                           // followed by its magnitude; widening to int64_t before negating keeps
                           // -2147483648 from overflowing, giving minus2147483648.
                           return seed < 0 ? "minus" + std::to_string(-int64_t{seed})
                                           : std::to_string(seed);
                         });

}  // namespace
