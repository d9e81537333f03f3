// The code paths of generate_batch(), one entry each, with the processor
// checks that choose among them at run time: the library is built for the
// baseline instruction set, and only the fills of a path are compiled for
// AVX2 or AVX-512.
#include "library/batch_path_table.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/batch_lanes.h"
#include "library/batch_paths.h"

// The AVX2 and AVX-512 paths, on x86-64 only. Not for Windows: there the
// ABI does not align the stack to the 32 or 64 bytes that the compiler's
// spills of such vectors assume.
#if EXHIBGEN_BATCH_LANES && defined(__x86_64__) && !defined(_WIN32)
#define EXHIBGEN_BATCH_X86 1
#else
#define EXHIBGEN_BATCH_X86 0
#endif

namespace exhibgen::detail {

namespace {

// The vectors of a path with lanes: BYTES wide, WAYS of them side by side
// (see Fill_lanes).
struct Lane_shape {
  int bytes;
  int ways;

  constexpr int lanes() const { return bytes / 4 * ways; }
};

constexpr Lane_shape kPortable{16, 2};
constexpr Lane_shape kAvx2{32, 2};
constexpr Lane_shape kAvx512{64, 2};

// The fills of a path of SHAPE, a Lanes_fills named NAME, compiled with
// ATTRIBUTES.
#define EXHIBGEN_LANES_FILLS(NAME, ATTRIBUTES, SHAPE)                                    \
  template <class Value>                                                                 \
  ATTRIBUTES void NAME##_fill(const std::uint32_t* previous, int n, Value* const* times, \
                              Value* const* travel) {                                    \
    typedef std::uint32_t Vector __attribute__((vector_size(SHAPE.bytes)));              \
    Fill_lanes<Vector, SHAPE.bytes / 4, SHAPE.ways, Value>(previous, n, times, travel);  \
  }                                                                                      \
  constexpr Lanes_fills NAME{NAME##_fill<std::int8_t>, NAME##_fill<std::int16_t>,        \
                             NAME##_fill<std::int32_t>};

#if EXHIBGEN_BATCH_LANES
EXHIBGEN_LANES_FILLS(kPortable_fills, , kPortable)
#else
constexpr Lanes_fills kPortable_fills{};
#endif
#if EXHIBGEN_BATCH_X86
EXHIBGEN_LANES_FILLS(kAvx2_fills, __attribute__((target("avx2"))), kAvx2)
EXHIBGEN_LANES_FILLS(kAvx512_fills, __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))),
                     kAvx512)
#else
constexpr Lanes_fills kAvx2_fills{};
constexpr Lanes_fills kAvx512_fills{};
#endif
#undef EXHIBGEN_LANES_FILLS

bool Always() noexcept { return true; }

bool Portable_runs() noexcept { return EXHIBGEN_BATCH_LANES != 0; }

bool Avx2_runs() noexcept {
#if EXHIBGEN_BATCH_X86
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool Avx512_runs() noexcept {
#if EXHIBGEN_BATCH_X86
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

// In the order of Batch_path, each path wider than the one before it.
constexpr Batch_path_entry kPaths[] = {
    {Batch_path::automatic, "automatic", 0, {}, Always},
    {Batch_path::scalar, "scalar", 1, {}, Always},
    {Batch_path::portable, "portable", kPortable.lanes(), kPortable_fills, Portable_runs},
    {Batch_path::avx2, "avx2", kAvx2.lanes(), kAvx2_fills, Avx2_runs},
    {Batch_path::avx512, "avx512", kAvx512.lanes(), kAvx512_fills, Avx512_runs},
};
constexpr std::size_t kScalar = static_cast<std::size_t>(Batch_path::scalar);

constexpr bool Entries_in_the_order_of_their_ids() {
  for (std::size_t i = 0; i < std::size(kPaths); ++i) {
    if (kPaths[i].id != static_cast<Batch_path>(i)) return false;
  }
  return true;
}

// The automatic choice takes the last path that runs, so each must be
// wider than the one before it; generate_batch() keeps at most
// kMost_lanes chains of a group.
constexpr bool Lanes_grow_up_to_the_most() {
  for (std::size_t i = kScalar + 1; i < std::size(kPaths); ++i) {
    if (kPaths[i].lanes <= kPaths[i - 1].lanes) return false;
  }
  return kPaths[kScalar].lanes == 1 &&
         static_cast<std::size_t>(kPaths[std::size(kPaths) - 1].lanes) == kMost_lanes;
}

static_assert(Entries_in_the_order_of_their_ids());
static_assert(Lanes_grow_up_to_the_most());
// The counts that batch_paths.h and the documents give.
static_assert(kPortable.lanes() == 8 && kAvx2.lanes() == 16 && kAvx512.lanes() == 32);

// The entry of PATH, or null for a value that names no path.
const Batch_path_entry* Entry(Batch_path path) noexcept {
  const auto index = static_cast<std::size_t>(path);
  return index < std::size(kPaths) ? &kPaths[index] : nullptr;
}

Batch_path Widest() noexcept {
  static const Batch_path widest = [] {
    for (std::size_t i = std::size(kPaths) - 1; i > kScalar; --i) {
      if (kPaths[i].runs()) return kPaths[i].id;
    }
    return Batch_path::scalar;
  }();
  return widest;
}

std::atomic<Batch_path> forced_path{Batch_path::automatic};

}  // namespace

const Batch_path_entry& batch_path_entry(Batch_path path) noexcept {
  return *Entry(path == Batch_path::automatic ? Widest() : path);
}

const char* batch_path_name(Batch_path path) noexcept {
  const Batch_path_entry* entry = Entry(path);
  return entry != nullptr ? entry->name : "?";
}

std::vector<Batch_path> available_batch_paths() {
  std::vector<Batch_path> paths;
  for (std::size_t i = kScalar; i < std::size(kPaths); ++i) {
    if (kPaths[i].runs()) paths.push_back(kPaths[i].id);
  }
  return paths;
}

bool force_batch_path(Batch_path path) noexcept {
  const Batch_path_entry* entry = Entry(path);
  if (entry == nullptr || !entry->runs()) return false;
  forced_path.store(path, std::memory_order_relaxed);
  return true;
}

Batch_path current_batch_path() noexcept {
  const Batch_path path = forced_path.load(std::memory_order_relaxed);
  return path == Batch_path::automatic ? Widest() : path;
}

}  // namespace exhibgen::detail
