// Seed tables: seeds whose instances lie on disjoint stretches of the
// generator's cycle.
//
// From any state in 1..2147483646 one step is a multiplication by 16807
// modulo the prime 2147483647, and the states run through all of
// 1..2147483646 before one repeats. D steps from a state are therefore a
// multiplication by 16807^D, which square-and-multiply gives in about 2 *
// log2(D) products, whatever D is. Every product of two states is below
// 2^62, so 64-bit arithmetic holds it exactly.
//
// seed_table_index runs the other way: the k with seed = MASTER *
// 16807^(k * D) is the discrete logarithm of seed / MASTER to the base
// 16807, divided by D. 16807 is a primitive root of 2^31 - 1 (checked
// below), so every state has one logarithm in 0..2147483645. The cycle's
// length factors into small prime powers, 2147483646 = 2 * 3^2 * 7 * 11 *
// 31 * 151 * 331, and the logarithm is found modulo each of them apart
// (Pohlig-Hellman): raised to the cycle's length over the prime power m,
// 16807 generates a group of m elements and the state falls into it, where
// at most m steps find the logarithm modulo m. The Chinese remainder
// theorem then puts the seven residues together.
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unif.h"
#include "exhibgen/exhibgen.h"
#include "library/seed_table_fill.h"

namespace exhibgen {

namespace {

constexpr uint64_t kMultiplier = 16807;
constexpr uint64_t kCycle = static_cast<uint64_t>(kModulus) - 1;  // 2147483646 states

// A * B mod 2^31 - 1, for A and B in 0..2^31 - 2.
constexpr uint64_t Times(uint64_t a, uint64_t b) { return a * b % static_cast<uint64_t>(kModulus); }

// BASE^EXPONENT mod 2^31 - 1, for BASE in 0..2^31 - 2.
constexpr uint64_t Power(uint64_t base, uint64_t exponent) {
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

// The most seeds a table for N_MAX holds: its instances' draws must fit
// in the cycle.
uint64_t Longest_table(int64_t n_max) { return kCycle / Draws_of(n_max); }

// The cycle's length as a product of prime powers, and 16807 raised to the
// cycle's length over each of them: an element of order exactly that power
// when 16807 is a primitive root.
constexpr std::array<uint64_t, 7> kCycle_factors = {2, 9, 7, 11, 31, 151, 331};
constexpr std::array<uint64_t, 7> kSubgroup_generators = [] {
  std::array<uint64_t, 7> generators{};
  for (size_t i = 0; i < kCycle_factors.size(); ++i) {
    generators[i] = Power(kMultiplier, kCycle / kCycle_factors[i]);
  }
  return generators;
}();

constexpr bool Factors_make_the_cycle() {
  uint64_t product = 1;
  for (const uint64_t factor : kCycle_factors) product *= factor;
  return product == kCycle;
}

// A primitive root: 16807^(cycle / q) is not 1 for any prime q dividing
// the cycle's length.
constexpr bool Multiplier_is_a_primitive_root() {
  for (const uint64_t prime : {2, 3, 7, 11, 31, 151, 331}) {
    if (Power(kMultiplier, kCycle / prime) == 1) return false;
  }
  return true;
}

static_assert(Factors_make_the_cycle());
static_assert(Multiplier_is_a_primitive_root());

// The L in 0..2147483645 with 16807^L = STATE mod 2^31 - 1, for STATE in
// 1..2147483646.
uint64_t Logarithm(uint64_t state) {
  uint64_t logarithm = 0;  // known modulo KNOWN
  uint64_t known = 1;
  for (size_t i = 0; i < kCycle_factors.size(); ++i) {
    const uint64_t factor = kCycle_factors[i];
    // STATE^(cycle / factor) = generator^(L mod factor).
    const uint64_t target = Power(state, kCycle / factor);
    uint64_t residue = 0;
    for (uint64_t power = 1; power != target && residue < factor;
         power = Times(power, kSubgroup_generators[i])) {
      ++residue;
    }
    // Of LOGARITHM + j * KNOWN for j in 0..factor - 1, the one that is
    // RESIDUE modulo FACTOR; the factors are coprime, so there is one.
    for (uint64_t j = 0; j < factor && logarithm % factor != residue; ++j) logarithm += known;
    known *= factor;
  }
  return logarithm;
}

constexpr const char* kIndex_who = "exhibgen::seed_table_index";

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
  const uint64_t fit = Longest_table(n_max.value);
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
  std::vector<std::int32_t> seeds(static_cast<size_t>(count));
  detail::fill_seed_table(count, n_max, master, seeds.data());
  return seeds;
}

bool detail::seed_table_holds(int count, int n_max) noexcept {
  return static_cast<uint64_t>(count) <= Longest_table(n_max);
}

void detail::fill_seed_table(int count, int n_max, std::int32_t master,
                             std::int32_t* seeds) noexcept {
  const uint64_t stride = Power(kMultiplier, Draws_of(n_max));
  uint64_t seed = static_cast<uint64_t>(master);
  for (int k = 0; k < count; ++k) {
    seeds[k] = static_cast<std::int32_t>(seed);
    seed = Times(seed, stride);
  }
}

std::optional<int> seed_table_index(std::int32_t seed, int n_max, std::int32_t master) {
  // Refused as seed_table refuses the same n_max and master.
  const std::string n_max_text = std::to_string(n_max);
  const std::string master_text = std::to_string(master);
  if (auto reason = seed_table_refusal({0, "0"}, {n_max, n_max_text}, {master, master_text})) {
    throw std::invalid_argument(std::string(kIndex_who) + ": " + *reason);
  }
  // Every seed of a table is a state of the cycle, 1..2147483646.
  if (seed < 1 || static_cast<uint64_t>(seed) > kCycle) return std::nullopt;
  // seed / master, by Fermat's inverse of master: master^(2^31 - 3).
  const uint64_t quotient =
      Times(static_cast<uint64_t>(seed), Power(static_cast<uint64_t>(master), kCycle - 1));
  // The steps from master to seed, 0..2147483645, must be k whole tables'
  // draws with k below the longest table's count.
  const uint64_t steps = Logarithm(quotient);
  const uint64_t draws = Draws_of(n_max);
  if (steps % draws != 0 || steps / draws >= Longest_table(n_max)) return std::nullopt;
  return static_cast<int>(steps / draws);
}

}  // namespace exhibgen
