/*
 * Checks how an error report is built and written. Compose_message fills the first "%" of a text
 * with a value, then appends the error number and an address, cut at 2048 characters.
 * Write_report_line emits the program name, ": ", the message and a line end in one write to
 * standard error. Compose_report_line must fit the longest name with the longest message.
 */
#include "runtime/report_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/arguments.h"
#include "support/fake_platform.h"

namespace {

// Copies chars by length, so no terminator is assumed in the message.
std::string Compose(const std::string& text, int32_t value, int32_t number, uint64_t address) {
  Error_message message;
  Compose_message(message, text.c_str(), value, number, address);
  return std::string(message.chars, static_cast<size_t>(message.length));
}

TEST(Compose_message, FillsTheFirstPercentOnly) {
  // The address is printed in lower-case hexadecimal less one, so 0xDEADBEEF appears as deadbeee.
  // A second "%" is left as it stands, and a text without "%" ignores the value.
  EXPECT_EQ(Compose("out of heap when allocating % bytes", 24, 853, 0xDEADBEEF),
            "out of heap when allocating 24 bytes (error #853 at deadbeee)");
  EXPECT_EQ(Compose("% and %", -2147483647 - 1, 7, 0x401c7a),
            "-2147483648 and % (error #7 at 401c79)");
  EXPECT_EQ(Compose("no value", 5, 1000, 1), "no value (error #1000 at 0)");
}

TEST(Compose_message, AddressDigitsAreTheAddressLessOneModulo2To32) {
  // Worked values: 0 less one wraps to ffffffff, 0x100000010 keeps only its low 32 bits 0x10 and
  // shows f, and 0x11 shows 10.
  EXPECT_EQ(Compose("", 0, 1, 0), " (error #1 at ffffffff)");
  EXPECT_EQ(Compose("", 0, 1, 0x100000010), " (error #1 at f)");
  EXPECT_EQ(Compose("", 0, 1, 0x11), " (error #1 at 10)");
}

TEST(Compose_message, IsCutAt2048Characters) {
  // 2040 characters plus "123456" make 2046, and " (" brings the total to exactly 2048, so the cut
  // falls after "(".
  const std::string text(2040, 'x');
  const std::string message = Compose(text + "%", 123456, 853, 0xDEADBEEF);
  ASSERT_EQ(message.size(), 2048u);
  EXPECT_EQ(message, text + "123456 (");
  EXPECT_EQ(Compose(std::string(3000, 'y'), 0, 853, 1), std::string(2048, 'y'));
}

class Report_line : public ::testing::Test {
 protected:
  void SetUp() override { Reset_fake_platform(); }
  void TearDown() override {
    // Records no arguments, so later tests fall back to the built-in name.
    Record_arguments(0, nullptr);
    Reset_fake_platform();
  }
};

TEST_F(Report_line, IsOneWriteWhateverTheNameLength) {
  const std::string message = Compose("out of heap when allocating % bytes", 16, 853, 0x401c7a);
  for (const size_t length : {size_t{1}, size_t{4097}, size_t{131071}}) {
    SCOPED_TRACE(length);
    Reset_fake_platform();
    std::string name(length, 'n');
    // The leading line feed of the name reaches the stream as CR LF, like the one that ends the
    // line.
    name[0] = '\n';  // written in text mode like every line feed
    char* vector[] = {name.data(), nullptr};
    Record_arguments(1, vector);
    Write_report_line(message.data(), static_cast<int32_t>(message.size()));
    EXPECT_EQ(Fake().write_calls, 1);
    EXPECT_EQ(Stream(kFake_standard_error), "\r\n" + name.substr(1) + ": " + message + "\r\n");
  }
}

// With no arguments recorded, the name written is "exhibgen".
TEST_F(Report_line, UsesTheBuiltInNameBeforeTheArgumentsAreKnown) {
  Write_report_line("m", 1);
  EXPECT_EQ(Stream(kFake_standard_error), "exhibgen: m\r\n");
}

TEST(Compose_report_line, KeepsTheLongestMessageWithTheLongestName) {
  // Static, because the buffer is sized for a 131071-character name plus the largest message.
  static char line[kReport_line_capacity];
  const std::string name(131071, 'n');
  const std::string message(kMessage_capacity, 'm');
  const size_t length =
      Compose_report_line(line, name.c_str(), message.data(), static_cast<int32_t>(message.size()));
  // The composed line ends in a bare line feed; CR LF appears only once it is written.
  EXPECT_EQ(std::string(line, length), name + ": " + message + "\n");
}

}  // namespace
