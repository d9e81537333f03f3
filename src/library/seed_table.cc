// Seed tables: seeds whose instances lie on disjoint stretches of the
// generator's cycle.
//
// From any state in 1..2147483646 one step is a multiplication by 16807
// modulo the prime 2147483647, and the states run through all of
// 1..2147483646 before one repeats. D steps from a state are therefore a
// multiplication by 16807^D, which square-and-multiply gives in about 2 *
// log2(D) products, whatever D is. Every product of two states is below
// 2^62, so 64-bit arithmetic holds it exactly.
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unif.h"
#include "exhibgen/exhibgen.h"

namespace exhibgen {

namespace {

constexpr uint64_t kMultiplier = 16807;
constexpr uint64_t kCycle = static_cast<uint64_t>(kModulus) - 1;  // 2147483646 states

// A * B mod 2^31 - 1, for A and B in 0..2^31 - 2.
uint64_t Times(uint64_t a, uint64_t b) { return a * b % static_cast<uint64_t>(kModulus); }

// BASE^EXPONENT mod 2^31 - 1, for BASE in 0..2^31 - 2.
uint64_t Power(uint64_t base, uint64_t exponent) {
  uint64_t result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = Times(result, base);
    base = Times(base, base);
  }
  return result;
}

// The draws of one instance of N_MAX exhibitions: T, the start point, the
// upper triangle of S.
uint64_t Draws_of(int64_t n_max) {
  const auto n = static_cast<uint64_t>(n_max);
  return n * n + n + n * (n - 1) / 2;
}

}  // namespace

std::optional<std::string> seed_table_refusal(wide_integer count, wide_integer n_max,
                                              wide_integer master) {
  const std::string cycle = std::to_string(kCycle);
  if (count.value < 0) return "the count " + std::string(count.text) + " is negative";
  if (n_max.value < 1 || n_max.value > max_exhibitions) {
    return "the largest number of exhibitions " + std::string(n_max.text) + " is outside 1.." +
           std::to_string(max_exhibitions);
  }
  if (master.value < 1 || static_cast<uint64_t>(master.value) > kCycle) {
    return "the master seed " + std::string(master.text) + " is outside 1.." + cycle;
  }
  const uint64_t draws = Draws_of(n_max.value);
  const uint64_t fit = kCycle / draws;
  if (static_cast<uint64_t>(count.value) > fit) {
    std::string reason = std::string(count.text) + " seeds for n up to " + std::string(n_max.text) +
                         " do not fit in the generator's cycle of " + cycle + " states";
    if (count.value <= INT_MAX) {
      reason +=
          " (" + std::to_string(draws) + " draws each); at most " + std::to_string(fit) + " do";
    }
    return reason;
  }
  return std::nullopt;
}

std::vector<std::int32_t> seed_table(int count, int n_max, std::int32_t master) {
  const std::string count_text = std::to_string(count);
  const std::string n_max_text = std::to_string(n_max);
  const std::string master_text = std::to_string(master);
  if (auto reason =
          seed_table_refusal({count, count_text}, {n_max, n_max_text}, {master, master_text})) {
    throw std::invalid_argument("exhibgen::seed_table: " + *reason);
  }
  const uint64_t draws = Draws_of(n_max);
  const uint64_t stride = Power(kMultiplier, draws);
  std::vector<std::int32_t> seeds;
  seeds.reserve(static_cast<size_t>(count));
  uint64_t seed = static_cast<uint64_t>(master);
  for (int k = 0; k < count; ++k) {
    seeds.push_back(static_cast<std::int32_t>(seed));
    seed = Times(seed, stride);
  }
  return seeds;
}

}  // namespace exhibgen
