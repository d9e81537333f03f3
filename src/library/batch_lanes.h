// The lanes of generate_batch(): several seeds' chains of draws advanced
// side by side in the lanes of a vector.
//
// The draws of distinct seeds are independent chains. After its first
// step every chain but one (seed -739934420, whose first step gives -1)
// holds a state in 0..2^31 - 2, from where a step is 16807 * state mod
// 2^31 - 1; the first step, which a negative seed or 2^31 - 1 make
// irregular, is taken one seed at a time with Unif, and the lanes start
// one step behind that state (Previous_state), so every draw in the lanes
// is one regular step and one draw. All lane arithmetic is 32-bit
// unsigned; see Step and Draw for why nothing overflows.
#ifndef EXHIBGEN_LIBRARY_BATCH_LANES_H_
#define EXHIBGEN_LIBRARY_BATCH_LANES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/unif.h"
#include "exhibgen/exhibgen.h"

// Lanes through the compiler's vector extensions (GCC and Clang).
#if defined(__GNUC__)
#define EXHIBGEN_BATCH_LANES 1
#else
#define EXHIBGEN_BATCH_LANES 0
#endif

namespace exhibgen::detail {

// 16807^(modulus - 2) mod modulus: the inverse of 16807, the modulus being
// prime.
constexpr std::uint64_t Inverse_multiplier() {
  std::uint64_t result = 1;
  std::uint64_t base = 16807;
  std::uint64_t exponent = static_cast<std::uint64_t>(kModulus) - 2;
  while (exponent != 0) {
    if ((exponent & 1) != 0) result = result * base % static_cast<std::uint64_t>(kModulus);
    base = base * base % static_cast<std::uint64_t>(kModulus);
    exponent >>= 1;
  }
  return result;
}
inline constexpr std::uint64_t kInverse_multiplier = Inverse_multiplier();
static_assert(kInverse_multiplier * 16807 % static_cast<std::uint64_t>(kModulus) == 1);

// The state one regular step before STATE, for STATE in 0..2^31 - 2.
inline std::uint32_t Previous_state(std::int32_t state) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(state) * kInverse_multiplier %
                                    static_cast<std::uint64_t>(kModulus));
}

#if EXHIBGEN_BATCH_LANES

inline constexpr std::uint32_t kMask31 = 0x7fffffffu;

// One regular step of every lane: S := 16807 * S mod 2^31 - 1, for S in
// 0..2^31 - 2. With S = h * 2^16 + l, A = 16807 * h < 2^30 and
// 16807 * l < 2^31; as 2^31 = 1 (mod 2^31 - 1), A * 2^16 is
// (A >> 15) + (A mod 2^15) * 2^16, so the sum below is the product modulo
// 2^31 - 1 and lies below 2^32. One fold of bit 31 brings it to
// 0..2^31 - 1, and 2^31 - 1 itself never comes out, since only a state of
// 0 has a product that is a multiple of 2^31 - 1, and it gives 0.
template <class V>
[[gnu::always_inline]] inline void Step(V& s) {
  const V a = (s >> 16) * 16807u;
  const V sum = (a >> 15) + ((a & 0x7fffu) << 16) + (s & 0xffffu) * 16807u;
  s = (sum & kMask31) + (sum >> 31);
}

// The draw from state T in 0..2^31 - 2 for the range LOW..LOW + RANGE - 1:
// LOW + floor(T * RANGE / (2^31 - 1)). With T * RANGE = hi * 2^31 + lo,
// that is hi * (2^31 - 1) + hi + lo, and hi + lo < 2 * (2^31 - 1), so the
// quotient is hi, plus 1 when hi + lo >= 2^31 - 1, that is when
// hi + lo + 1 has bit 31 set. hi and lo come from T = 16 c + d: X = c *
// RANGE < 2^31, and T * RANGE = (X >> 27) * 2^31 + Y with
// Y = (X mod 2^27) * 16 + d * RANGE < 2^32.
template <std::uint32_t Range, std::uint32_t Low, class V>
[[gnu::always_inline]] inline void Draw(const V& t, V& value) {
  const V x = (t >> 4) * Range;
  const V y = ((x & 0x7ffffffu) << 4) + (t & 15u) * Range;
  const V hi = (x >> 27) + (y >> 31);
  const V lo = y & kMask31;
  value = Low + hi + ((hi + lo + 1u) >> 31);
}

// How many consecutive cells of VALUE one 32-bit word of a lane carries:
// the drawn numbers are 0..14, so on a little-endian machine P draws
// shifted into one word are the bytes of P cells in a row.
template <class Value>
constexpr int Packed() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<int>(4 / sizeof(Value));
#else
  return 1;
#endif
}

// Fills the instances of W * L chains, whose states one step before their
// first draws are PREVIOUS, into TIMES[l] and TRAVEL[l], in the order of
// Draw_instance. The W vectors of L lanes are independent, so that the
// latency of one step is hidden behind the others. Draws that land in
// consecutive cells (the rows of T, and of S right of the diagonal) are
// packed P to a word, and each lane stores a word at a time; the rest go
// one value at a time.
template <class V, int L, int W, class Value>
[[gnu::always_inline]] inline void Fill_lanes(const std::uint32_t* previous, int n,
                                              Value* const* times, Value* const* travel) {
  constexpr int kLanes = L * W;
  constexpr int P = Packed<Value>();
  constexpr unsigned kBits = 8 * sizeof(Value);
  V s[W];
  for (int l = 0; l < kLanes; ++l) s[l / L][l % L] = previous[l];
  alignas(64) std::uint32_t values[kLanes];
  const auto size = static_cast<std::size_t>(n);
  const std::size_t row = size + 1;
  // COUNT (1..P) draws into VALUES, packed: lane l's word holds draw p in
  // bits p * kBits and up.
  auto next = [&](auto draw, int count) __attribute__((always_inline)) {
    V packed[W];
    for (int w = 0; w < W; ++w) {
      Step(s[w]);
      draw(s[w], packed[w]);
    }
    for (int p = 1; p < count; ++p) {
      for (int w = 0; w < W; ++w) {
        V v;
        Step(s[w]);
        draw(s[w], v);
        packed[w] |= v << (p * kBits);
      }
    }
    std::memcpy(values, packed, sizeof values);
  };
  auto time = [](const V& t, V& value) __attribute__((always_inline)) {
    Draw<max_time - min_time + 1, min_time>(t, value);
  };
  auto between = [](const V& t, V& value) __attribute__((always_inline)) {
    Draw<max_travel - min_travel + 1, min_travel>(t, value);
  };
  const std::size_t cells = size * size;
  std::size_t k = 0;
  for (; k + P <= cells; k += P) {
    next(time, P);
    for (int l = 0; l < kLanes; ++l) std::memcpy(times[l] + k, &values[l], P * sizeof(Value));
  }
  for (; k < cells; ++k) {
    next(time, 1);
    for (int l = 0; l < kLanes; ++l) times[l][k] = static_cast<Value>(values[l]);
  }
  for (std::size_t i = 1; i <= size; ++i) {
    next(between, 1);
    for (int l = 0; l < kLanes; ++l) {
      Value* const matrix = travel[l];
      matrix[i] = static_cast<Value>(values[l]);
      matrix[i * row] = static_cast<Value>(values[l]);
      matrix[i * row + i] = 0;
    }
  }
  for (std::size_t i = 1; i < size; ++i) {
    std::size_t j = i + 1;
    for (; j + P <= size + 1; j += P) {
      next(between, P);
      for (int l = 0; l < kLanes; ++l) {
        Value* const matrix = travel[l];
        std::memcpy(matrix + i * row + j, &values[l], P * sizeof(Value));
        for (int p = 0; p < P; ++p) {
          matrix[(j + static_cast<std::size_t>(p)) * row + i] =
              static_cast<Value>(values[l] >> (static_cast<unsigned>(p) * kBits) & 0xffu);
        }
      }
    }
    for (; j <= size; ++j) {
      next(between, 1);
      for (int l = 0; l < kLanes; ++l) {
        Value* const matrix = travel[l];
        matrix[i * row + j] = static_cast<Value>(values[l]);
        matrix[j * row + i] = static_cast<Value>(values[l]);
      }
    }
  }
  for (int l = 0; l < kLanes; ++l) travel[l][0] = 0;
}

#endif  // EXHIBGEN_BATCH_LANES

}  // namespace exhibgen::detail

#endif  // EXHIBGEN_LIBRARY_BATCH_LANES_H_
