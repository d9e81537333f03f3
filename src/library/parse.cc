#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exhibgen/exhibgen.h"
#include "library/instance_cells.h"

namespace exhibgen {

parse_error::parse_error(std::size_t line, std::size_t column, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                         ": " + reason),
      line_(line),
      column_(column),
      reason_(reason) {}

namespace {

// Reads a text from its start to its end, one byte at a time, and throws
// parse_error at the first byte that does not fit.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A decimal number in LOW..HIGH, "0" or digits without a leading zero.
  // REASON tells what was expected when it is anything else.
  int32_t Number(int32_t low, int32_t high, std::string_view reason) {
    const size_t start = at_;
    int32_t value = 0;
    if (!Try_number(low, high, value)) Fail_at(start, std::string(reason));
    return value;
  }

  // The number EXPECTED, which the symmetry or the diagonal fixes; WHY()
  // says why, and is called only when the text holds something else.
  template <class Why>
  void Same_number(int32_t expected, Why why) {
    const size_t start = at_;
    int32_t value = 0;
    if (!Try_number(expected, expected, value)) {
      Fail_at(start, "expected " + std::to_string(expected) + " (" + why() + ")");
    }
  }

  void Blank() {
    if (at_ >= text_.size() || text_[at_] != ' ') Fail_at(at_, "expected a blank");
    ++at_;
  }

  // Carriage return and line feed, or a line feed alone.
  void Line_end() {
    size_t end = at_;
    if (end < text_.size() && text_[end] == '\r') ++end;
    if (end >= text_.size() || text_[end] != '\n') Fail_at(at_, "expected a line end");
    at_ = end + 1;
    ++line_;
    line_start_ = at_;
  }

  void End() {
    if (at_ != text_.size()) Fail_at(at_, "expected the end of the text");
  }

  size_t size() const { return text_.size(); }

 private:
  bool Try_number(int32_t low, int32_t high, int32_t& value) {
    const size_t start = at_;
    // Ten digits at most are kept, so the sum cannot wrap; a longer number
    // is outside every range anyway.
    uint64_t sum = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (at_ - start < 10) sum = sum * 10 + static_cast<uint64_t>(text_[at_] - '0');
      ++at_;
    }
    const size_t digits = at_ - start;
    if (digits == 0 || digits > 10 || (digits > 1 && text_[start] == '0') ||
        sum < static_cast<uint64_t>(low) || sum > static_cast<uint64_t>(high)) {
      return false;
    }
    value = static_cast<int32_t>(sum);
    return true;
  }

  [[noreturn]] void Fail_at(size_t at, const std::string& reason) const {
    throw parse_error(line_, at - line_start_ + 1, reason);
  }

  std::string_view text_;
  size_t at_ = 0;
  size_t line_ = 1;
  size_t line_start_ = 0;
};

static_assert(min_time == 8 && max_time == 14 && min_travel == 2 && max_travel == 10 &&
              max_exhibitions == 2000);
constexpr std::string_view kCount_reason = "expected the number of exhibitions, from 0 to 2000";
constexpr std::string_view kTime_reason = "expected a time from 8 to 14";
constexpr std::string_view kTravel_reason = "expected a travel time from 2 to 10";

}  // namespace

Instance parse(std::string_view text) {
  Reader in(text);
  const int32_t n = in.Number(0, max_exhibitions, kCount_reason);
  in.Blank();
  in.Same_number(n, [] { return std::string("the number of exhibitions again"); });
  in.Line_end();

  // Every value takes at least two bytes of the text, so memory reserved
  // for the values stays in proportion to the text, whatever n claims.
  const auto size = static_cast<size_t>(n);
  const size_t affordable = in.size() / 2;
  std::vector<int32_t> times;
  times.reserve(std::min(size * size, affordable));
  for (size_t i = 1; i <= size; ++i) {
    for (size_t j = 1; j <= size; ++j) {
      times.push_back(in.Number(min_time, max_time, kTime_reason));
      in.Blank();
    }
    in.Line_end();
  }

  // S row by row: row 0 from the start-point lines, then the rows of the
  // text, each after its start-point time S(I, 0) = S(0, I).
  std::vector<int32_t> travel;
  travel.reserve(std::min((size + 1) * (size + 1), affordable));
  travel.push_back(0);
  for (size_t i = 1; i <= size; ++i) {
    const int32_t d = in.Number(min_travel, max_travel, kTravel_reason);
    in.Blank();
    in.Same_number(
        d, [i] { return "the start point's time of exhibition " + std::to_string(i) + " again"; });
    in.Line_end();
    travel.push_back(d);
  }
  for (size_t i = 1; i <= size; ++i) {
    travel.push_back(travel[i]);
    for (size_t j = 1; j <= size; ++j) {
      if (j < i) {
        const int32_t mirror = travel[j * (size + 1) + i];
        in.Same_number(mirror, [i, j] {
          return "the time between exhibitions " + std::to_string(j) + " and " + std::to_string(i) +
                 ", as in row " + std::to_string(j);
        });
        travel.push_back(mirror);
      } else if (j == i) {
        in.Same_number(0, [] { return std::string("the diagonal"); });
        travel.push_back(0);
      } else {
        travel.push_back(in.Number(min_travel, max_travel, kTravel_reason));
      }
      in.Blank();
    }
    in.Blank();
    in.Line_end();
  }
  in.End();
  return detail::Instance_access::From_parts(n, std::move(times), std::move(travel));
}

}  // namespace exhibgen
