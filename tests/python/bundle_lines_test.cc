// The quick road through a bundle's lines (python/bundle_lines.h): what it
// takes and what it leaves to the long road, runs of lines, and lines cut
// short anywhere in a row, each read from memory that ends where the line
// ends, so that under AddressSanitizer a byte read beyond it fails.
#include "bundle_lines.h"

#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// VALUES, SIZE by SIZE, as json.dumps writes a list of lists.
std::string Matrix_text(const std::vector<std::int32_t>& values, std::size_t size) {
  std::string text = "[";
  for (std::size_t i = 0; i < size; ++i) {
    text += i > 0 ? ", [" : "[";
    for (std::size_t j = 0; j < size; ++j) {
      text += (j > 0 ? ", " : "") + std::to_string(values[i * size + j]);
    }
    text += "]";
  }
  return text + "]";
}

// A line as the package writes it, HEAD the items before n ("" or such as
// "\"seed\": 5, ").
std::string Line(const std::string& head, std::size_t n, const std::vector<std::int32_t>& times,
                 const std::vector<std::int32_t>& travel) {
  return "{" + head + "\"n\": " + std::to_string(n) + ", \"times\": " + Matrix_text(times, n) +
         ", \"travel\": " + Matrix_text(travel, n + 1) + "}";
}

std::string Line_of(const exhibgen::Instance& instance, const std::string& head = "") {
  const std::span<const std::int32_t> times = instance.time_matrix();
  const std::span<const std::int32_t> travel = instance.travel_matrix();
  return Line(head, static_cast<std::size_t>(instance.n()), {times.begin(), times.end()},
              {travel.begin(), travel.end()});
}

// TEXT copied into memory of its own size and no more.
class Exact {
 public:
  explicit Exact(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// Whether the line TEXT is taken, read from memory of its own size.
bool Taken(std::string_view text) {
  const Exact exact(text);
  return exhibgen_python::Read_bundle_line(exact.view()).has_value();
}

const exhibgen::Instance kInstance = exhibgen::generate(5, 3);

TEST(Bundle_line, TakesTheLayoutWithItsNameAndSeed) {
  const Exact text(Line_of(kInstance, "\"name\": \"a-1\", \"seed\": -5, "));
  const auto line = exhibgen_python::Read_bundle_line(text.view());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->instance, kInstance);
  EXPECT_EQ(line->seed, -5);
  EXPECT_EQ(line->instance.seed(), -5);
  EXPECT_EQ(line->name, "a-1");
  const Exact bare_text(Line_of(kInstance) + "\r");
  const auto bare = exhibgen_python::Read_bundle_line(bare_text.view());
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->seed);
  EXPECT_TRUE(bare->name.empty());
}

// The fields of a set pass over any integer whose key needs no escape and is
// none of the line's own; anything else is left to the long road.
TEST(Bundle_line, PassesOverIntegerFieldsAlone) {
  const struct {
    std::string head;
    bool taken;
  } cases[] = {
      {"\"seed\": 5, \"master\": 5, \"n_max\": 2000, ", true},
      {"\"seed\": 5, \"master\": 314159265, \"n_max\": 2000, \"suite\": 1, ", true},
      {"\"name\": \"x\", \"suite\": 1, ", true},
      {"\"n_max\": 3, \"master\": 1, ", true},
      {"\"seed\": 5, \"weight\": -12, \"\": 0, \"a b-c\": -0, ", true},
      {"\"big\": 12345678901234567890, ", true},
      {"\"big\": 123456789012345678901, ", false},
      {"\"x\": 1.5, ", false},
      {"\"x\": \"1\", ", false},
      {"\"x\": 01, ", false},
      {"\"x\": -, ", false},
      {"\"x\": null, ", false},
      {"\"x\":1, ", false},
      {"\"k\\u0041\": 1, ", false},
      {"\"\xc3\xa9\": 1, ", false},
      {"\"seed\": 5, \"seed\": 6, ", false},
      {"\"name\": 7, ", false},
      {"\"seed\": 5, \"name\": \"a\", ", false},
      {"\"times\": 1, ", false},
      {"\"travel\": 1, ", false},
      {"\"x\": 1, \"n\": 2, ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Taken(Line_of(kInstance, c.head)), c.taken) << c.head;
  }
  std::string fields;
  for (int k = 0; k < 64; ++k)
    fields += "\"f" + std::to_string(k) + "\": " + std::to_string(k) + ", ";
  EXPECT_TRUE(Taken(Line_of(kInstance, fields)));
  EXPECT_FALSE(Taken(Line_of(kInstance, fields + "\"f64\": 64, ")));
  const std::string key(240, 'k');
  EXPECT_TRUE(Taken(Line_of(kInstance, "\"" + key + "\": 1, ")));
  EXPECT_FALSE(Taken(Line_of(kInstance, "\"" + key + "k\": 1, ")));
}

// Lines whose every cell is two digits wide, the widest a row can be: a
// valid instance (T from 10 to 14, S 10 off its diagonal) and one whose S
// holds 10 on its diagonal too. Cut at every byte of every row, none is
// taken, and no byte beyond the cut is read.
TEST(Bundle_line, LinesCutInARowAreLeftWithoutAByteReadBeyond) {
  for (const std::size_t n : {1, 4, 12}) {
    std::vector<std::int32_t> times(n * n);
    for (std::size_t k = 0; k < times.size(); ++k) times[k] = 10 + static_cast<int>(k % 5);
    const std::size_t side = n + 1;
    std::vector<std::int32_t> travel(side * side, 10);
    std::vector<std::int32_t> widest = travel;
    for (std::size_t i = 0; i < side; ++i) travel[i * side + i] = 0;
    const exhibgen::Instance instance(static_cast<int>(n), times, travel);
    for (const std::string& line :
         {Line("\"seed\": 7, ", n, times, travel), Line("", n, times, widest)}) {
      const std::size_t matrices = line.find("[[");
      ASSERT_NE(matrices, std::string::npos);
      for (std::size_t cut = matrices; cut < line.size(); ++cut) {
        EXPECT_FALSE(Taken(line.substr(0, cut))) << n << ": " << line.substr(0, cut);
        const Exact text(line.substr(0, cut));
        const auto run = exhibgen_python::Read_bundle_lines(text.view(), 0, cut);
        EXPECT_TRUE(run.lines.empty());
        EXPECT_EQ(run.end, 0u);
      }
    }
    const Exact line(Line("\"seed\": 7, ", n, times, travel));
    const auto whole = exhibgen_python::Read_bundle_line(line.view());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->instance, instance);
  }
}

TEST(Bundle_line, RefusesWhatTheLayoutDoesNotHold) {
  const std::string line = Line_of(kInstance, "\"seed\": 5, ");
  const auto replaced = [&line](const std::string& old, const std::string& with) {
    std::string edited = line;
    edited.replace(edited.find(old), old.size(), with);
    return edited;
  };
  for (const std::string& refused :
       {replaced("\"seed\": 5", "\"seed\": 2147483648"), replaced("\"seed\": 5", "\"seed\": -0"),
        replaced("\"seed\": 5", "\"seed\": 05"), replaced("\"n\": 3", "\"n\": 2001"),
        replaced("\"n\": 3", "\"n\": 2"), replaced("[[8, ", "[[8,"), replaced("[[8, ", "[[08, "),
        replaced("[[8, ", "[[108, "), line + " ", line + "\r\r", line.substr(0, line.size() - 1),
        std::string("{\"name\": \".a\", ") + line.substr(1),
        std::string("{\"name\": \"a/b\", ") + line.substr(1),
        std::string("{\"name\": \"\", ") + line.substr(1),
        "{\"name\": \"" + std::string(241, 'x') + "\", " + line.substr(1), std::string()}) {
    EXPECT_FALSE(Taken(refused)) << refused;
  }
  EXPECT_TRUE(Taken("{\"name\": \"" + std::string(240, 'x') + "\", " + line.substr(1)));
  EXPECT_TRUE(Taken(replaced("\"seed\": 5", "\"seed\": -2147483648")));
}

TEST(Bundle_lines, ReadRunsAndStopAtTheFirstLineOfAnotherLayout) {
  const std::string good = Line_of(kInstance, "\"seed\": 5, ");
  const std::string text = good + "\n" + good + "\r\n" + "{\"n\": 1}\n" + good;
  const Exact exact(text);
  const auto run = exhibgen_python::Read_bundle_lines(exact.view(), 0, text.size());
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.end, 2 * good.size() + 3);
  // From the line after it, to the end, which has no line feed.
  const auto rest =
      exhibgen_python::Read_bundle_lines(exact.view(), text.rfind('\n') + 1, text.size());
  ASSERT_EQ(rest.lines.size(), 1u);
  EXPECT_EQ(rest.end, text.size());
  // A line that begins before STOP is read whole; none after it.
  const auto first = exhibgen_python::Read_bundle_lines(exact.view(), 0, 1);
  ASSERT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(first.end, good.size() + 1);
  // Many lines make a run long enough to make its memory resident first.
  std::string many;
  for (int k = 0; k < 40; ++k) many += good + "\n";
  const Exact lines(many);
  EXPECT_EQ(exhibgen_python::Read_bundle_lines(lines.view(), 0, many.size()).lines.size(), 40u);
}

}  // namespace
