// The random number generator: one step of the Park-Miller minimal
// standard generator (multiplier 16807, modulus 2^31 - 1) per call.
// Shared by the program and the library, so both draw the same numbers.
#ifndef EXHIBGEN_CORE_UNIF_H_
#define EXHIBGEN_CORE_UNIF_H_

#include <cstdint>

namespace exhibgen {

inline constexpr int64_t kModulus = 2147483647;  // 2^31 - 1, a prime

// Advances SEED by one step and returns a number in LOW..HIGH (both
// included) whenever HIGH - LOW + 1 lies in 1..2^31 - 1 and the new state
// is not negative. Every Integer is a valid first state; 0 stays 0.
inline int32_t Unif(int32_t& Seed, int32_t Low, int32_t High) {
  int32_t t;
  if (Seed >= 0) {
    // 16807 * Seed mod (2^31 - 1) without a division: with the product
    // written as hi * 2^31 + lo, 2^31 = 1 (mod 2^31 - 1) makes it hi + lo,
    // which is below 2 * (2^31 - 1), so one subtraction reduces it. For a
    // state that is not negative this is exactly what Schrage's
    // factorisation below gives.
    const uint64_t product = static_cast<uint64_t>(Seed) * 16807u;
    uint32_t sum =
        static_cast<uint32_t>(product & 0x7fffffffu) + static_cast<uint32_t>(product >> 31);
    if (sum >= static_cast<uint32_t>(kModulus)) sum -= static_cast<uint32_t>(kModulus);
    t = static_cast<int32_t>(sum);
  } else {
    // Schrage's factorisation, 16807 * r - 2836 * q with q = Seed / 127773
    // and r = Seed mod 127773. The quotient truncates toward zero while the
    // remainder is taken non-negative, so for a negative first state the
    // two do not recombine to it and the difference may wrap modulo 2^32;
    // both are kept as they are, which is what fixes the stream for such a
    // seed. The difference is formed in 64 bits and wrapped explicitly.
    const int32_t q = Seed / 127773;
    int32_t r = Seed % 127773;
    if (r < 0) r += 127773;
    const int64_t difference = int64_t{16807} * r - int64_t{2836} * q;
    t = static_cast<int32_t>(static_cast<uint32_t>(difference));
    if (t < 0) t += static_cast<int32_t>(kModulus);
  }
  Seed = t;

  // The draw: the largest k with k * (2^31 - 1) <= t * n, the product
  // formed exactly in 64 bits (|t * n| < 2^63), the sums wrapped.
  const int64_t n = static_cast<int32_t>(static_cast<uint32_t>(int64_t{High} - Low + 1));
  const int64_t k = t * n / kModulus;
  return static_cast<int32_t>(static_cast<uint32_t>(Low + k));
}

}  // namespace exhibgen

#endif  // EXHIBGEN_CORE_UNIF_H_
