// exhibgen: reproducible random instances of an exhibition-scheduling
// problem, as a library.
//
// An instance of n exhibitions is a matrix of times T (n by n, exhibitions
// 1..n, each time 8..14) and a symmetric matrix of times between
// exhibitions S ((n + 1) by (n + 1), index 0 the start point shared by all
// exhibitions, 2..10 off the diagonal, 0 on it). generate() draws one from
// a seed with the same generator, in the same order, as the exhibgen
// program, and to_text() lays it out in the program's file format, so for
// n in 1..20 the text is the program's file byte for byte.
//
// Everything here is reentrant: there is no global state, and distinct
// calls may run on several threads at once.
//
// The same library has a C interface, <exhibgen/exhibgen_c.h>, for C and
// for every language that calls C. The shared library exports what is
// marked EXHIBGEN_API here and there, and nothing else.
#ifndef EXHIBGEN_EXHIBGEN_H_
#define EXHIBGEN_EXHIBGEN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exhibgen_export.h"

namespace exhibgen {

// The largest number of exhibitions generate() and parse() take.
inline constexpr int max_exhibitions = 2000;

// The ranges of the values of an instance.
inline constexpr std::int32_t min_time = 8;
inline constexpr std::int32_t max_time = 14;
inline constexpr std::int32_t min_travel = 2;
inline constexpr std::int32_t max_travel = 10;

namespace detail {
struct Instance_access;
// Throws std::out_of_range for Instance::ACCESSOR(I, J), whose indices run
// from LOW to HIGH.
[[noreturn]] EXHIBGEN_API void throw_index_error(const char* accessor, int i, int j, int low,
                                                 int high);
}  // namespace detail

// One instance; a value type. Every Instance holds a valid instance: the
// values are in range, S is symmetric and its diagonal is 0.
class EXHIBGEN_API Instance {
 public:
  // The instance of 0 exhibitions.
  Instance();

  // The instance of N exhibitions with TIMES (n * n values, row by row,
  // exhibitions 1..n) and TRAVEL ((n + 1) * (n + 1) values, row by row,
  // row and column 0 the start point). Throws std::invalid_argument when
  // N is outside 0..max_exhibitions, a size does not match, a value is out
  // of range, TRAVEL is not symmetric or its diagonal is not 0. SEED is
  // the seed the instance is known to come from, if any (see seed()); it
  // is recorded as given, not checked against the values.
  Instance(int n, std::vector<std::int32_t> times, std::vector<std::int32_t> travel,
           std::optional<std::int32_t> seed = std::nullopt);

  // The number of exhibitions.
  int n() const noexcept { return n_; }

  // T(i, j) for i and j in 1..n; std::out_of_range otherwise. Checked
  // inline: within a loop it costs about what the spans below cost.
  std::int32_t time(int i, int j) const {
    // i - 1 < n as unsigned numbers is 1 <= i <= n.
    const auto size = static_cast<unsigned>(n_);
    if (static_cast<unsigned>(i) - 1u >= size || static_cast<unsigned>(j) - 1u >= size)
        [[unlikely]] {
      detail::throw_index_error("time", i, j, 1, n_);
    }
    return times_[static_cast<std::size_t>(i - 1) * size + static_cast<std::size_t>(j - 1)];
  }

  // S(i, j) for i and j in 0..n, 0 being the start point; std::out_of_range
  // otherwise.
  std::int32_t travel(int i, int j) const {
    const auto size = static_cast<unsigned>(n_);
    if (static_cast<unsigned>(i) > size || static_cast<unsigned>(j) > size) [[unlikely]] {
      detail::throw_index_error("travel", i, j, 0, n_);
    }
    return travel_[static_cast<std::size_t>(i) * (size + 1) + static_cast<std::size_t>(j)];
  }

  // The same values as whole matrices, row by row: n * n times, and
  // (n + 1) * (n + 1) travel times with S(0, 0) = 0.
  std::span<const std::int32_t> time_matrix() const noexcept { return times_; }
  std::span<const std::int32_t> travel_matrix() const noexcept { return travel_; }

  // The seed the instance was drawn from, when it is known: generate()
  // records its seed; parse() and the constructor without a seed record
  // none. Copies keep it. It describes where the values came from and is
  // no part of them: equality ignores it, and to_text() does not write it.
  std::optional<std::int32_t> seed() const noexcept { return seed_; }

  // Whether both hold the same values; their seeds are not compared.
  friend bool operator==(const Instance& a, const Instance& b) noexcept {
    return a.n_ == b.n_ && a.times_ == b.times_ && a.travel_ == b.travel_;
  }

 private:
  friend struct detail::Instance_access;

  int n_ = 0;
  std::vector<std::int32_t> times_;
  std::vector<std::int32_t> travel_;
  std::optional<std::int32_t> seed_;
};

// Draws the instance of N exhibitions from SEED, any 32-bit integer, as the
// exhibgen program does, and records SEED as its seed(). Throws
// std::invalid_argument when N is outside 0..max_exhibitions.
EXHIBGEN_API Instance generate(std::int32_t seed, int n);

// Draws the instance of N exhibitions from SEED into storage the caller
// owns, without allocating: TIMES takes n * n values and TRAVEL
// (n + 1) * (n + 1), row by row as time_matrix() and travel_matrix() give
// them, the same values as generate(SEED, N). Every value is written.
// Throws std::invalid_argument when N is outside 0..max_exhibitions or a
// span's size is not the one above.
EXHIBGEN_API void generate_into(std::int32_t seed, int n, std::span<std::int32_t> times,
                                std::span<std::int32_t> travel);
EXHIBGEN_API void generate_into(std::int32_t seed, int n, std::span<std::int16_t> times,
                                std::span<std::int16_t> travel);
EXHIBGEN_API void generate_into(std::int32_t seed, int n, std::span<std::int8_t> times,
                                std::span<std::int8_t> travel);

// The instances of N exhibitions from each of SEEDS, stacked: instance k
// takes TIMES[k * n * n ...] and TRAVEL[k * (n + 1) * (n + 1) ...], laid
// out as generate_into() lays out one, with the values of
// generate(SEEDS[k], N). Several seeds' draws advance side by side in the
// processor's vector lanes (AVX-512 or AVX2 where the processor has them,
// chosen at run time), over THREADS threads (0: one per hardware thread).
// Throws std::invalid_argument when N is outside 0..max_exhibitions, a
// span's size does not match, or THREADS is negative; otherwise it does
// not throw and allocates only the threads.
EXHIBGEN_API void generate_batch(std::span<const std::int32_t> seeds, int n,
                                 std::span<std::int32_t> times, std::span<std::int32_t> travel,
                                 int threads = 1);
EXHIBGEN_API void generate_batch(std::span<const std::int32_t> seeds, int n,
                                 std::span<std::int16_t> times, std::span<std::int16_t> travel,
                                 int threads = 1);
EXHIBGEN_API void generate_batch(std::span<const std::int32_t> seeds, int n,
                                 std::span<std::int8_t> times, std::span<std::int8_t> travel,
                                 int threads = 1);

// The instance in the program's file format: "n n", the n rows of T with a
// blank after every number, n lines of the start-point times "s s", the n
// rows of S with one more blank at the end; each line ends with carriage
// return and line feed.
EXHIBGEN_API std::string to_text(const Instance& instance);

// What parse() throws: where the text went wrong and what was expected
// there. what() is "line LINE, column COLUMN: REASON".
class EXHIBGEN_API parse_error : public std::runtime_error {
 public:
  parse_error(std::size_t line, std::size_t column, const std::string& reason);

  // 1-based; the column counts bytes.
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }
  // What was expected, such as "expected a time from 8 to 14".
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::size_t line_;
  std::size_t column_;
  std::string reason_;
};

// Reads TEXT in the format of to_text(), each line ended by carriage return
// and line feed or by a line feed alone, and checks it all: the layout,
// the ranges, the symmetry and the diagonal. Throws parse_error at the
// first fault. Numbers are plain decimal without a sign or leading zeros.
// Takes time linear in the size of TEXT whatever it holds.
EXHIBGEN_API Instance parse(std::string_view text);

// A table of COUNT seeds for instances of up to N_MAX exhibitions, from
// MASTER: seed k is MASTER * 16807^(k * D) mod 2147483647 for k in
// 0..COUNT - 1, where D = N_MAX^2 + N_MAX + N_MAX * (N_MAX - 1) / 2 is the
// number of draws of an instance of N_MAX. All seeds lie on the generator's
// one cycle of 2147483646 states, each D steps after the one before, so
// instance k (of any n up to N_MAX) draws from the states after seed k up
// to seed k + 1, and no two instances of a table share a draw. Throws
// std::invalid_argument when COUNT is negative, N_MAX is outside
// 1..max_exhibitions, MASTER is outside 1..2147483646, or COUNT * D
// exceeds 2147483646. Takes time linear in COUNT.
EXHIBGEN_API std::vector<std::int32_t> seed_table(int count, int n_max, std::int32_t master);

// The refusals of the functions above, for a binding to a language whose
// integers are wider than C++'s: the words in which the library refuses a
// number outside its range, also for numbers that no C++ integer holds.
//
// An integer as such a caller holds it: VALUE, or the 64-bit integer
// nearest to it when it lies beyond them, and TEXT, how a message shows
// it: its decimal digits or, for a number too long to show, a phrase such
// as "an integer of 16610 bits" (DESCRIBED), which a refusal of a number
// of exhibitions sets off by commas.
struct wide_integer {
  std::int64_t value = 0;
  std::string_view text;
  bool described = false;
};

// Why a function refuses N as its number of exhibitions, such as "the
// number of exhibitions 2001 is outside 0..2000", or nothing when N lies in
// 0..max_exhibitions. Its std::invalid_argument says "exhibgen::FUNCTION: "
// and this reason.
EXHIBGEN_API std::optional<std::string> exhibitions_refusal(wide_integer n);

// Why seed_table(COUNT, N_MAX, MASTER) refuses these arguments, or nothing
// when it takes them; its std::invalid_argument says "exhibgen::seed_table:
// " and this reason. The checks come in this order: COUNT negative, N_MAX
// outside 1..max_exhibitions, MASTER outside 1..2147483646, COUNT * D
// beyond 2147483646. A COUNT that lies beyond int is refused as too many
// for the cycle, without the figures of how many fit.
EXHIBGEN_API std::optional<std::string> seed_table_refusal(wide_integer count, wide_integer n_max,
                                                           wide_integer master);

// No text of an instance of N exhibitions is longer than this: the size
// to_text() gives with every time and travel time two digits long, such
// as 24024011 for n = 2000. Throws std::invalid_argument when N is outside
// 0..max_exhibitions.
EXHIBGEN_API std::size_t largest_text_size(int n);
// Where SEED stands in the seed table for N_MAX from MASTER: the index k
// with seed_table(k + 1, n_max, master)[k] == seed, or nothing when no
// table for N_MAX from MASTER holds SEED (k must be below the longest
// table's count, 2147483646 / D). The inverse of seed_table: a discrete
// logarithm to the base 16807, a primitive root of 2147483647, taken
// prime by prime over 2147483646 = 2 * 3^2 * 7 * 11 * 31 * 151 * 331 in
// under a thousand products, whatever k is. Any 32-bit SEED may be asked
// about; throws std::invalid_argument when N_MAX is outside
// 1..max_exhibitions or MASTER outside 1..2147483646.
EXHIBGEN_API std::optional<int> seed_table_index(std::int32_t seed, int n_max,
                                                 std::int32_t master = 1);

// What find_seeds() finds: how many seeds draw an instance, and the
// smallest of them.
struct found_seeds {
  // How many of the 2^32 seeds draw it, 0 to 4294967296.
  std::uint64_t count = 0;
  // The smallest min(count, limit) of them, in increasing order.
  std::vector<std::int32_t> seeds;
};

// The seeds that draw INSTANCE: every SEED in -2147483648..2147483647 with
// generate(SEED, instance.n()) == instance, counted, and the smallest LIMIT
// of them listed. One instance may come from several seeds, since the
// generator's first step is not one-to-one: most states after it are
// reached from one seed >= 0 and one negative seed, about one in 200 from
// a single seed and one in 200 from three; -1 and -2147483648 draw the
// same instances, and so do 0, 2147483647 and -1479741067. So an instance
// of n >= 3 has two seeds or none, with those rare exceptions; one of
// n = 2 has about 2500, of n = 1 about 68 million, of n = 0 all 4294967296.
//
// Runs the generator backwards rather than trying every seed: about a
// tenth of a second on one core for any n >= 1. For n = 1, listing the
// seeds tries about 63 seeds upward from -2147483648 for each one listed,
// so a LIMIT in the millions takes seconds. The search reads the values
// alone: the seed that INSTANCE records, if any, plays no part.
EXHIBGEN_API found_seeds find_seeds(const Instance& instance, std::size_t limit = 10000);

// The library's version, such as "1.2.0".
EXHIBGEN_API const char* version() noexcept;

}  // namespace exhibgen

#endif  // EXHIBGEN_EXHIBGEN_H_
