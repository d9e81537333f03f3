#include "generator/instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/unif.h"
#include "runtime/io_error.h"
#include "runtime/text_file.h"
#include "support/fake_platform.h"
#include "support/known_instances.h"
#include "support/pending_io_error.h"

namespace {

using exhibgen::Unif;

const std::string kInstance_name = "instance.txt";
// Lies outside every drawn range (8 to 14 for T, 0 or 2 to 10 for S), so an untouched cell cannot
// pass for a drawn one.
constexpr int32_t kUntouched = -7;

// Generates and writes the instance for SEED and N into a file of the fake
// platform, as the program does; the cells that are not drawn keep
// kUntouched.
class Instance_test : public ::testing::Test {
 protected:
  // The pending error is cleared first because an error left by an earlier test would make every
  // write of this one do nothing.
  void SetUp() override {
    Clear_pending_io_error();
    Reset_fake_platform();
    Prepare_text_file(file_, "Txtfile");
  }

  void TearDown() override {
    Clear_pending_io_error();
    Release_text_file(file_);
    Reset_fake_platform();
  }

  void Make(int32_t seed, int32_t n) {
    // The loops run from 0 through kMax_exhibitions inclusive, covering row and column 0, which S
    // uses.
    for (int32_t i = 0; i <= kMax_exhibitions; ++i) {
      for (int32_t j = 0; j <= kMax_exhibitions; ++j) T[i][j] = S[i][j] = kUntouched;
    }
    Time_seed = seed;
    Nb_exhibitions = n;
    Ch = ' ';
    Generate_instance();
    Bind_name(file_, kInstance_name.data(), static_cast<int32_t>(kInstance_name.size()));
    Open_for_writing(file_);
    // Counts only the writes of Write_instance, not those of opening or closing.
    const int32_t calls_before = Fake().write_calls;
    Write_instance(file_);
    writes_ = Fake().write_calls - calls_before;
    Close_text_file(file_);
    ASSERT_EQ(Pending_io_error.number, 0);
  }

  Text_file file_;
  int32_t writes_ = 0;
};

class Expected_file : public Instance_test, public ::testing::WithParamInterface<Known_instance> {};

TEST_P(Expected_file, ByteForByte) {
  const Known_instance& known = GetParam();
  Make(known.seed, known.n);
  EXPECT_EQ(Stream(kInstance_name), known.text());
  EXPECT_EQ(Time_seed, known.final_seed);
}

INSTANTIATE_TEST_SUITE_P(Known, Expected_file, ::testing::ValuesIn(kKnown_instances));

// The nineteen bytes are pinned exactly, including the trailing blanks and the CR LF line ends.
TEST_F(Instance_test, SeedOneWithOneExhibitionIsNineteenBytes) {
  Make(1, 1);
  EXPECT_EQ(Stream(kInstance_name), std::string("\x31\x20\x31\x0D\x0A\x38\x20\x0D\x0A\x33\x20"
                                                "\x33\x0D\x0A\x30\x20\x20\x0D\x0A"));
}

// For every count below one, including the minimum, the seed stays 42 and exactly one write
// happens. That matches 2n^2 + 3n + 1 at n = 0.
TEST_F(Instance_test, NoExhibitionsDrawNothingAndFillNothing) {
  for (const int32_t n : {0, -1, -3, -2147483647 - 1}) {
    SCOPED_TRACE(n);
    Make(42, n);
    EXPECT_EQ(Time_seed, 42);
    EXPECT_EQ(writes_, 1);
    for (int32_t i = 0; i <= kMax_exhibitions; ++i) {
      for (int32_t j = 0; j <= kMax_exhibitions; ++j) {
        ASSERT_EQ(T[i][j], kUntouched);
        ASSERT_EQ(S[i][j], kUntouched);
      }
    }
  }
}

// The passes run on the program's globals I and J, which keep the values
// that the last loop of each leaves.
TEST_F(Instance_test, LoopIndicesAreTheProgramsGlobals) {
  Nb_exhibitions = 3;
  Time_seed = 1;
  I = J = kUntouched;
  Generate_instance();
  EXPECT_EQ(I, 3);  // pass 3 runs I up to N - 1
  EXPECT_EQ(J, 4);
  I = J = kUntouched;
  Make(1, 3);
  EXPECT_EQ(I, 4);
  EXPECT_EQ(J, 4);
}

// Every N that fits, over seeds that include the negative first states
// whose next state is -1 and 0, and the extremes.
class Instance_shape : public Instance_test, public ::testing::WithParamInterface<int32_t> {};

TEST_P(Instance_shape, HoldsForEveryNumberOfExhibitions) {
  for (int32_t n = 1; n <= kMax_exhibitions; ++n) {
    SCOPED_TRACE(::testing::Message() << "N " << n);
    int32_t expected_seed = GetParam();
    // The number of draws, for example 9 + 3 + 3 = 15 for n = 3. Replaying that many Unif calls
    // from the same seed predicts the final Time_seed.
    const int32_t draws = n * n + n + n * (n - 1) / 2;
    for (int32_t k = 0; k < draws; ++k) Unif(expected_seed, 8, 14);
    Make(GetParam(), n);
    EXPECT_EQ(Time_seed, expected_seed);

    for (int32_t i = 0; i <= kMax_exhibitions; ++i) {
      for (int32_t j = 0; j <= kMax_exhibitions; ++j) {
        SCOPED_TRACE(::testing::Message() << "cell " << i << ", " << j);
        // T fills the square 1..n; S fills 0..n except cell (0, 0), with a zero diagonal and
        // symmetric values from 2 to 10.
        const bool in_t = i >= 1 && i <= n && j >= 1 && j <= n;
        const bool in_s = i <= n && j <= n && (i != 0 || j != 0);
        if (in_t) {
          ASSERT_GE(T[i][j], 8);
          ASSERT_LE(T[i][j], 14);
        } else {
          ASSERT_EQ(T[i][j], kUntouched);
        }
        if (!in_s) {
          ASSERT_EQ(S[i][j], kUntouched);
        } else if (i == j) {
          ASSERT_EQ(S[i][j], 0);
        } else {
          ASSERT_EQ(S[i][j], S[j][i]);
          ASSERT_GE(S[i][j], 2);
          ASSERT_LE(S[i][j], 10);
        }
      }
    }

    // For n = 2 this is 8 + 6 + 1 = 15 writes and 7 line ends, and the text must end in CR LF.
    EXPECT_EQ(writes_, 2 * n * n + 3 * n + 1);
    const std::string text = Stream(kInstance_name);
    size_t line_ends = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
      ++line_ends;
    }
    EXPECT_EQ(line_ends, static_cast<size_t>(3 * n + 1));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // No line feed stands alone.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Instance_shape,
                         ::testing::Values(0, 1, -1, 2147483647, -2147483647 - 1, -739934420,
                                           -1479741067, 42));

}  // namespace
