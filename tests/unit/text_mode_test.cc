/*
 * Tests text-mode line-feed expansion. Expand_line_feeds copies bytes into a bounded buffer,
 * writing each line feed as a carriage return plus line feed. Text_mode_written turns the count of
 * expanded bytes a stream accepted back into the count of input bytes consumed. It also reports
 * whether a carriage return went out without its line feed. That flag is fed into the next
 * expansion, so a split line end is finished by writing only its line feed.
 */
#include "platform/text_mode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

// One table row: taken is the number of input bytes the call should report consumed, and made is
// the output it should produce.
struct Expansion_case {
  const char* label;
  std::string bytes;
  bool return_out;
  int32_t capacity;
  int32_t taken;
  std::string made;
};

void PrintTo(const Expansion_case& c, std::ostream* out) { *out << c.label; }

class Expand_line_feeds_table : public ::testing::TestWithParam<Expansion_case> {};

TEST_P(Expand_line_feeds_table, DoublesOnlyLineFeedsAndStopsAtWholeBytes) {
  const Expansion_case& c = GetParam();
  // One spare '#' past the capacity catches any write beyond the capacity passed in.
  std::string out(static_cast<size_t>(c.capacity) + 1, '#');
  // Starting at -1 means a call that never sets made fails the check below, since the whole
  // buffer, sentinel included, would be compared.
  int32_t made = -1;
  EXPECT_EQ(Expand_line_feeds(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.return_out,
                              out.data(), c.capacity, made),
            c.taken);
  EXPECT_EQ(out.substr(0, static_cast<size_t>(made)), c.made);
  EXPECT_EQ(out.back(), '#');
}

// In LineEndDoesNotFitHalf, "ab" fills two of three bytes and "\r\n" needs two more, so the line
// end is left whole for the next call: taken 2, made "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, Expand_line_feeds_table,
    ::testing::Values(Expansion_case{"NoLineFeed", "8 ", false, 16, 2, "8 "},
                      Expansion_case{"LineEnd", "8 \n", false, 16, 3, "8 \r\n"},
                      Expansion_case{"LineFeedsOnly", "\n\n", false, 16, 2, "\r\n\r\n"},
                      Expansion_case{"CarriageReturnKept", "\r\n", false, 16, 2, "\r\r\n"},
                      Expansion_case{"FirstLineFeedOwesItsLineFeedOnly", "\n\n", true, 16, 2,
                                     "\n\r\n"},
                      Expansion_case{"OwedOnlyForALeadingLineFeed", "a\n", true, 16, 2, "a\r\n"},
                      Expansion_case{"LineEndDoesNotFitHalf", "ab\n", false, 3, 2, "ab"},
                      Expansion_case{"FitsExactly", "ab\n", false, 4, 3, "ab\r\n"}));

// accepted is how many expanded bytes the stream took; return_out_after says whether the carriage
// return of a line end is out while its line feed is still owed.
struct Progress_case {
  const char* label;
  std::string bytes;
  bool return_out;
  int64_t accepted;
  int32_t written;
  bool return_out_after;
};

void PrintTo(const Progress_case& c, std::ostream* out) { *out << c.label; }

class Text_mode_written_table : public ::testing::TestWithParam<Progress_case> {};

TEST_P(Text_mode_written_table, CountsWholeBytesAndAHalfLineEnd) {
  const Progress_case& c = GetParam();
  const Text_mode_progress progress = Text_mode_written(
      c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.return_out, c.accepted);
  EXPECT_EQ(progress.written, c.written);
  EXPECT_EQ(progress.return_out, c.return_out_after);
}

// "ab\ncd" expands to "ab\r\ncd": 6 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Text_mode_written_table,
    ::testing::Values(Progress_case{"All", "ab\ncd", false, 6, 5, false},
                      Progress_case{"Nothing", "ab\ncd", false, 0, 0, false},
                      Progress_case{"BeforeTheLineEnd", "ab\ncd", false, 2, 2, false},
                      Progress_case{"BetweenReturnAndLineFeed", "ab\ncd", false, 3, 2, true},
                      Progress_case{"AfterTheLineEnd", "ab\ncd", false, 4, 3, false},
                      Progress_case{"OwedLineFeedWritten", "\ncd", true, 1, 1, false},
                      Progress_case{"OwedLineFeedStillOwed", "\ncd", true, 0, 0, true},
                      Progress_case{"ReturnOfTheFirstLineFeed", "\n", false, 1, 0, true}));

// A write that stops between the carriage return and the line feed, then
// goes on from the line feed: the stream gets every byte exactly once.
TEST(Text_mode, PartialWritesNeitherLoseNorRepeatAByte) {
  const std::string bytes = "1 1\n8 \n";
  // The expansion is "1 1\r\n8 \r\n", nine bytes, so first from 0 to 9 stops the first write at
  // every point, including 4 and 8, just after each carriage return.
  for (int64_t first = 0; first <= 9; ++first) {
    SCOPED_TRACE(first);
    std::string stream;
    char out[32];
    int32_t at = 0;
    bool return_out = false;
    int64_t allow = first;
    while (at < static_cast<int32_t>(bytes.size())) {
      int32_t made = 0;
      const int32_t taken =
          Expand_line_feeds(bytes.data() + at, static_cast<int32_t>(bytes.size()) - at, return_out,
                            out, sizeof out, made);
      // The stream takes at most allow bytes of what was made, which models a short write.
      const int64_t accepted = allow < made ? allow : made;
      stream.append(out, static_cast<size_t>(accepted));
      const Text_mode_progress progress =
          Text_mode_written(bytes.data() + at, taken, return_out, accepted);
      at += progress.written;
      return_out = progress.return_out;
      allow = 1000;  // the rest goes through
    }
    EXPECT_EQ(stream, "1 1\r\n8 \r\n");
  }
}

}  // namespace
