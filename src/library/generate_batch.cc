// generate_into() and generate_batch(): instances drawn into storage the
// caller owns, one at a time or stacked, several seeds side by side.
//
// The draws of distinct seeds are independent chains, so a batch advances
// several of them at once in the lanes of a vector. After its first step
// every chain but one (seed -739934420, whose first step gives -1) holds
// a state in 0..2^31 - 2, from where a step is 16807 * state mod 2^31 - 1;
// the first step, which a negative seed or 2^31 - 1 make irregular, is
// taken one seed at a time with Unif, and the lanes start one step behind
// that state (the state times the inverse of 16807), so every draw in the
// lanes is one regular step and one draw. All lane arithmetic is 32-bit
// unsigned; see Step and Draw for why nothing overflows.
//
// The vector paths are chosen at run time for the processor at hand: the
// library is built for the baseline instruction set, and only the
// functions of a path are compiled for AVX2 or AVX-512.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/instance_format.h"
#include "exhibgen/exhibgen.h"
#include "library/batch_paths.h"
#include "library/instance_cells.h"

// std::thread is missing from MinGW-w64's libstdc++ of the win32 thread
// model; there a batch runs on the calling thread.
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define EXHIBGEN_BATCH_THREADS 1
#include <thread>
#else
#define EXHIBGEN_BATCH_THREADS 0
#endif

// Lanes through the compiler's vector extensions (GCC and Clang).
#if defined(__GNUC__)
#define EXHIBGEN_BATCH_LANES 1
#else
#define EXHIBGEN_BATCH_LANES 0
#endif

// The AVX2 and AVX-512 paths, on x86-64 only. Not for Windows: there the
// ABI does not align the stack to the 32 or 64 bytes that the compiler's
// spills of such vectors assume.
#if EXHIBGEN_BATCH_LANES && defined(__x86_64__) && !defined(_WIN32)
#define EXHIBGEN_BATCH_X86 1
#else
#define EXHIBGEN_BATCH_X86 0
#endif

namespace exhibgen {

namespace {

constexpr std::uint32_t kMask31 = 0x7fffffffu;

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
constexpr std::uint64_t kInverse_multiplier = Inverse_multiplier();
static_assert(kInverse_multiplier * 16807 % static_cast<std::uint64_t>(kModulus) == 1);

[[noreturn]] void Invalid(const std::string& what) { throw std::invalid_argument(what); }

void Check_exhibitions(const char* who, int n) { detail::check_exhibitions(who, n); }

// The cells of an instance over row-by-row matrices of VALUE, for
// Draw_instance: each cell takes the drawn number narrowed to VALUE (the
// numbers are 0..14, so any of the types holds them).
template <class Value>
struct Narrow_cells {
  struct Cell {
    Value* cell;
    void operator=(std::int32_t value) const { *cell = static_cast<Value>(value); }
  };
  Value* times;
  Value* travel;
  std::size_t n;

  Cell t(std::int32_t i, std::int32_t j) const {
    return {&times[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)]};
  }
  Cell s(std::int32_t i, std::int32_t j) const {
    return {&travel[static_cast<std::size_t>(i) * (n + 1) + static_cast<std::size_t>(j)]};
  }
};

// One instance, sizes already checked.
template <class Value>
void Draw_into(std::int32_t seed, int n, Value* times, Value* travel) {
  Narrow_cells<Value> cells{times, travel, static_cast<std::size_t>(n)};
  travel[0] = 0;  // S(0, 0), which no pass writes
  Draw_instance(seed, n, cells);
}

// The sizes of the matrices of COUNT instances of N exhibitions, or false
// when they do not fit in a size_t.
bool Sizes(std::size_t count, int n, std::size_t& times, std::size_t& travel) {
  const auto size = static_cast<std::size_t>(n);
  const std::size_t per_travel = (size + 1) * (size + 1);
  if (count != 0 && per_travel > std::numeric_limits<std::size_t>::max() / count) return false;
  times = count * size * size;
  travel = count * per_travel;
  return true;
}

void Check_sizes(const char* who, std::size_t count, const char* seeds, int n,
                 std::size_t times_size, std::size_t travel_size) {
  std::size_t times = 0;
  std::size_t travel = 0;
  const bool fits = Sizes(count, n, times, travel);
  const std::string of = std::string(seeds) + std::to_string(n) + " exhibitions";
  if (!fits || times_size != times) {
    Invalid(std::string(who) + ": " + std::to_string(times_size) + " times for " + of +
            (fits ? ", not " + std::to_string(times) : ""));
  }
  if (travel_size != travel) {
    Invalid(std::string(who) + ": " + std::to_string(travel_size) + " travel times for " + of +
            ", not " + std::to_string(travel));
  }
}

// ---------------------------------------------------------------------
// Lanes.

#if EXHIBGEN_BATCH_LANES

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

// The lanes' functions, one per path, element type and width.
#define EXHIBGEN_LANES_FUNCTION(NAME, ATTRIBUTES, BYTES, LANES, WAYS)             \
  template <class Value>                                                          \
  ATTRIBUTES void NAME(const std::uint32_t* previous, int n, Value* const* times, \
                       Value* const* travel) {                                    \
    typedef std::uint32_t Vector __attribute__((vector_size(BYTES)));             \
    Fill_lanes<Vector, LANES, WAYS, Value>(previous, n, times, travel);           \
  }

EXHIBGEN_LANES_FUNCTION(Fill_portable, , 16, 4, 2)
#if EXHIBGEN_BATCH_X86
EXHIBGEN_LANES_FUNCTION(Fill_avx2, __attribute__((target("avx2"))), 32, 8, 2)
EXHIBGEN_LANES_FUNCTION(Fill_avx512, __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))),
                        64, 16, 2)
#endif
#undef EXHIBGEN_LANES_FUNCTION

#endif  // EXHIBGEN_BATCH_LANES

// ---------------------------------------------------------------------
// Paths.

bool Runs(detail::Batch_path path) noexcept {
  switch (path) {
    case detail::Batch_path::automatic:
    case detail::Batch_path::scalar:
      return true;
    case detail::Batch_path::portable:
      return EXHIBGEN_BATCH_LANES != 0;
    case detail::Batch_path::avx2:
#if EXHIBGEN_BATCH_X86
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case detail::Batch_path::avx512:
#if EXHIBGEN_BATCH_X86
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
      return false;
#endif
  }
  return false;
}

detail::Batch_path Widest() noexcept {
  static const detail::Batch_path widest = [] {
    for (detail::Batch_path path :
         {detail::Batch_path::avx512, detail::Batch_path::avx2, detail::Batch_path::portable}) {
      if (Runs(path)) return path;
    }
    return detail::Batch_path::scalar;
  }();
  return widest;
}

std::atomic<detail::Batch_path> forced_path{detail::Batch_path::automatic};

int Lanes(detail::Batch_path path) {
  switch (path) {
    case detail::Batch_path::portable:
      return 8;
    case detail::Batch_path::avx2:
      return 16;
    case detail::Batch_path::avx512:
      return 32;
    default:
      return 1;
  }
}

// Instances FIRST..END - 1 of the batch on PATH, in groups of lanes. The
// lanes of the last group that no instance is left for repeat its last
// instance, writing the same values to the same cells, so that every
// instance is drawn in lanes without memory of its own. A chain that
// leaves the regular states (only seed -739934420 does, its first step
// giving -1) runs in its lane from 0 and is drawn again on its own over
// what the lane wrote.
template <class Value>
void Fill_range(detail::Batch_path path, const std::int32_t* seeds, std::size_t first,
                std::size_t end, int n, Value* times, Value* travel) {
  const auto size = static_cast<std::size_t>(n);
  const std::size_t times_size = size * size;
  const std::size_t travel_size = (size + 1) * (size + 1);
  std::size_t k = first;
#if EXHIBGEN_BATCH_LANES
  const auto lanes = static_cast<std::size_t>(Lanes(path));
  if (lanes > 1 && n > 0) {
    constexpr std::size_t kMost = 32;
    std::uint32_t previous[kMost];
    Value* times_of[kMost];
    Value* travel_of[kMost];
    std::size_t irregular[kMost];
    for (; k < end; k += std::min(lanes, end - k)) {
      const std::size_t filled = std::min(lanes, end - k);
      std::size_t irregular_count = 0;
      for (std::size_t l = 0; l < lanes; ++l) {
        const std::size_t at = k + std::min(l, filled - 1);
        std::int32_t state = seeds[at];
        Unif(state, 0, 0);
        if (state < 0) {
          if (l < filled) irregular[irregular_count++] = at;
          state = 0;
        }
        previous[l] =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(state) * kInverse_multiplier %
                                       static_cast<std::uint64_t>(kModulus));
        times_of[l] = times + at * times_size;
        travel_of[l] = travel + at * travel_size;
      }
      switch (path) {
#if EXHIBGEN_BATCH_X86
        case detail::Batch_path::avx512:
          Fill_avx512<Value>(previous, n, times_of, travel_of);
          break;
        case detail::Batch_path::avx2:
          Fill_avx2<Value>(previous, n, times_of, travel_of);
          break;
#endif
        default:
          Fill_portable<Value>(previous, n, times_of, travel_of);
          break;
      }
      for (std::size_t m = 0; m < irregular_count; ++m) {
        const std::size_t at = irregular[m];
        Draw_into(seeds[at], n, times + at * times_size, travel + at * travel_size);
      }
    }
  }
#else
  (void)path;
#endif
  for (; k < end; ++k) Draw_into(seeds[k], n, times + k * times_size, travel + k * travel_size);
}

unsigned Hardware_threads() {
#if EXHIBGEN_BATCH_THREADS
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
#else
  return 1;
#endif
}

template <class Value>
void Generate_batch(std::span<const std::int32_t> seeds, int n, std::span<Value> times,
                    std::span<Value> travel, int threads) {
  constexpr const char* who = "exhibgen::generate_batch";
  Check_exhibitions(who, n);
  Check_sizes(who, seeds.size(), (std::to_string(seeds.size()) + " seeds of ").c_str(), n,
              times.size(), travel.size());
  if (threads < 0) {
    Invalid(std::string(who) + ": the number of threads " + std::to_string(threads) +
            " is negative");
  }
  const std::size_t count = seeds.size();
  if (count == 0) return;

  detail::Batch_path path = forced_path.load(std::memory_order_relaxed);
  if (path == detail::Batch_path::automatic) path = Widest();
  const auto lanes = static_cast<std::size_t>(Lanes(path));

  // Each thread takes a run of whole groups of lanes; the last one the
  // rest. More threads than groups would only repeat lanes.
  std::size_t workers = threads == 0 ? Hardware_threads() : static_cast<std::size_t>(threads);
  workers = std::max<std::size_t>(1, std::min(workers, (count + lanes - 1) / lanes));
#if !EXHIBGEN_BATCH_THREADS
  workers = 1;
#endif
  if (workers == 1) {
    Fill_range(path, seeds.data(), 0, count, n, times.data(), travel.data());
    return;
  }
#if EXHIBGEN_BATCH_THREADS
  const std::size_t groups = (count + lanes - 1) / lanes;
  const std::size_t share = (groups + workers - 1) / workers * lanes;
  std::vector<std::thread> pool;
  // Shares whose thread cannot start (no memory, no thread) are left to
  // the calling thread.
  std::size_t first = share;
  try {
    pool.reserve(workers - 1);
    for (; first < count; first += share) {
      const std::size_t end = std::min(count, first + share);
      pool.emplace_back(
          [=] { Fill_range(path, seeds.data(), first, end, n, times.data(), travel.data()); });
    }
  } catch (const std::exception&) {
  }
  Fill_range(path, seeds.data(), 0, std::min(share, count), n, times.data(), travel.data());
  if (first < count) Fill_range(path, seeds.data(), first, count, n, times.data(), travel.data());
  for (std::thread& thread : pool) thread.join();
#endif
}

template <class Value>
void Generate_into(std::int32_t seed, int n, std::span<Value> times, std::span<Value> travel) {
  constexpr const char* who = "exhibgen::generate_into";
  Check_exhibitions(who, n);
  Check_sizes(who, 1, "", n, times.size(), travel.size());
  Draw_into(seed, n, times.data(), travel.data());
}

}  // namespace

void generate_into(std::int32_t seed, int n, std::span<std::int32_t> times,
                   std::span<std::int32_t> travel) {
  Generate_into(seed, n, times, travel);
}
void generate_into(std::int32_t seed, int n, std::span<std::int16_t> times,
                   std::span<std::int16_t> travel) {
  Generate_into(seed, n, times, travel);
}
void generate_into(std::int32_t seed, int n, std::span<std::int8_t> times,
                   std::span<std::int8_t> travel) {
  Generate_into(seed, n, times, travel);
}

void generate_batch(std::span<const std::int32_t> seeds, int n, std::span<std::int32_t> times,
                    std::span<std::int32_t> travel, int threads) {
  Generate_batch(seeds, n, times, travel, threads);
}
void generate_batch(std::span<const std::int32_t> seeds, int n, std::span<std::int16_t> times,
                    std::span<std::int16_t> travel, int threads) {
  Generate_batch(seeds, n, times, travel, threads);
}
void generate_batch(std::span<const std::int32_t> seeds, int n, std::span<std::int8_t> times,
                    std::span<std::int8_t> travel, int threads) {
  Generate_batch(seeds, n, times, travel, threads);
}

namespace detail {

const char* batch_path_name(Batch_path path) noexcept {
  switch (path) {
    case Batch_path::automatic:
      return "automatic";
    case Batch_path::scalar:
      return "scalar";
    case Batch_path::portable:
      return "portable";
    case Batch_path::avx2:
      return "avx2";
    case Batch_path::avx512:
      return "avx512";
  }
  return "?";
}

std::vector<Batch_path> available_batch_paths() {
  std::vector<Batch_path> paths;
  for (Batch_path path :
       {Batch_path::scalar, Batch_path::portable, Batch_path::avx2, Batch_path::avx512}) {
    if (Runs(path)) paths.push_back(path);
  }
  return paths;
}

bool force_batch_path(Batch_path path) noexcept {
  if (!Runs(path)) return false;
  forced_path.store(path, std::memory_order_relaxed);
  return true;
}

Batch_path current_batch_path() noexcept {
  const Batch_path path = forced_path.load(std::memory_order_relaxed);
  return path == Batch_path::automatic ? Widest() : path;
}

}  // namespace detail

}  // namespace exhibgen
