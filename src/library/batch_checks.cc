/*
 * Checks the arguments of one instance or a batch before generation. check_instance_spans and
 * check_batch both validate N with check_exhibitions first. They then call Check_sizes, which gets
 * the expected span lengths from batch_sizes and throws std::invalid_argument, prefixed with the
 * caller's name, when a span differs. check_batch checks the thread count last. Every size is
 * computed in size_t with an overflow guard, so a huge count is refused as a size mismatch instead
 * of wrapping around.
 */
#include "library/batch_checks.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "library/instance_cells.h"

namespace exhibgen::detail {

namespace {

[[noreturn]] void Invalid(const std::string& what) { throw std::invalid_argument(what); }

// COUNT instances, of a BATCH or one on its own. The message, which names
// the seeds of a batch, is made only when a size is wrong.
void Check_sizes(const char* who, std::size_t count, bool batch, int n, std::size_t times_size,
                 std::size_t travel_size) {
  std::size_t times = 0;
  std::size_t travel = 0;
  const bool fits = batch_sizes(count, n, times, travel);
  // The common case returns here, so the message strings are built only when a check fails.
  if (fits && times_size == times && travel_size == travel) return;
  const std::string of = (batch ? std::to_string(count) + " seeds of " : std::string()) +
                         std::to_string(n) + " exhibitions";
  // When the sizes overflow there is no expected count to quote, so the times message leaves off
  // its ", not ..." part. A wrong times span is reported before a wrong travel span.
  if (!fits || times_size != times) {
    Invalid(std::string(who) + ": " + std::to_string(times_size) + " times for " + of +
            (fits ? ", not " + std::to_string(times) : ""));
  }
  Invalid(std::string(who) + ": " + std::to_string(travel_size) + " travel times for " + of +
          ", not " + std::to_string(travel));
}

}  // namespace

bool batch_sizes(std::size_t count, int n, std::size_t& times, std::size_t& travel) noexcept {
  const auto size = static_cast<std::size_t>(n);
  const std::size_t per_travel = (size + 1) * (size + 1);
  // If count * (N + 1)^2 fits, so does count * N^2, so one test covers both products. For example,
  // count 3 and N 2 give 12 times and 27 travel times.
  if (count != 0 && per_travel > std::numeric_limits<std::size_t>::max() / count) return false;
  times = count * size * size;
  travel = count * per_travel;
  return true;
}

void check_instance_spans(const char* who, int n, std::size_t times_size, std::size_t travel_size) {
  check_exhibitions(who, n);
  Check_sizes(who, 1, false, n, times_size, travel_size);
}

void check_batch(const char* who, std::size_t count, int n, std::size_t times_size,
                 std::size_t travel_size, int threads) {
  check_exhibitions(who, n);
  Check_sizes(who, count, true, n, times_size, travel_size);
  // Tested after the sizes, so a call with both faults reports the sizes.
  if (threads < 0) {
    Invalid(std::string(who) + ": the number of threads " + std::to_string(threads) +
            " is negative");
  }
}

}  // namespace exhibgen::detail
