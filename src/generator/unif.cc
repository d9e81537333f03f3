#include "generator/unif.h"

namespace {

constexpr int64_t kMultiplier = 16807;
constexpr int64_t kModulus = 2147483647;  // 2^31 - 1, a prime
constexpr int32_t kQuotient = 127773;     // kModulus / kMultiplier
constexpr int64_t kRemainder = 2836;      // kModulus % kMultiplier

// Reduces VALUE modulo 2^32 into the Integer range.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

int32_t Unif(int32_t& Seed, int32_t Low, int32_t High) {
  // Schrage's factorisation: 16807 * Seed mod (2^31 - 1) without overflow,
  // as 16807 * r - 2836 * q. The quotient truncates toward zero while the
  // remainder is taken non-negative, so for a negative first state the two
  // do not recombine to it and the difference may wrap; both are kept as
  // they are, which is what fixes the stream for such a seed.
  const int32_t q = Seed / kQuotient;
  int32_t r = Seed % kQuotient;
  if (r < 0) r += kQuotient;
  int32_t t = Wrap(kMultiplier * r - kRemainder * q);
  if (t < 0) t += static_cast<int32_t>(kModulus);
  Seed = t;

  // The draw: the largest k with k * (2^31 - 1) <= t * n, the product
  // formed exactly in 64 bits (|t * n| < 2^62).
  const int32_t n = Wrap(static_cast<int64_t>(High) - Low + 1);
  const int64_t k = static_cast<int64_t>(t) * n / kModulus;
  return Wrap(static_cast<int64_t>(Low) + k);
}
