// Seed tables: seeds whose instances lie on disjoint stretches of the
// generator's cycle.
//
// From any state in 1..2147483646 one step is a multiplication by 16807
// modulo the prime 2147483647, and the states run through all of
// 1..2147483646 before one repeats. D steps from a state are therefore a
// multiplication by 16807^D, which square-and-multiply gives in about 2 *
// log2(D) products, whatever D is. Every product of two states is below
// 2^62, so 64-bit arithmetic holds it exactly.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unif.h"
#include "exhibgen/exhibgen.h"
#include "library/range_messages.h"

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

[[noreturn]] void Refuse(const std::string& message) { throw std::invalid_argument(message); }

}  // namespace

std::vector<std::int32_t> seed_table(int count, int n_max, std::int32_t master) {
  if (count < 0) Refuse(Table_count_negative(std::to_string(count)));
  if (n_max < 1 || n_max > max_exhibitions) Refuse(Table_n_max_outside(std::to_string(n_max)));
  if (master < 1 || static_cast<uint64_t>(master) > kCycle) {
    Refuse(Table_master_outside(std::to_string(master)));
  }
  // The draws of one instance of N_MAX exhibitions: T, the start point,
  // the upper triangle of S.
  const auto n = static_cast<uint64_t>(n_max);
  const uint64_t draws = n * n + n + n * (n - 1) / 2;
  const uint64_t fit = kCycle / draws;
  if (static_cast<uint64_t>(count) > fit) {
    Refuse(Table_does_not_fit(std::to_string(count), std::to_string(n_max)) + " (" +
           std::to_string(draws) + " draws each); at most " + std::to_string(fit) + " do");
  }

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
