// The code paths of generate_batch(), for the tests and the benchmarks:
// which ones this processor runs, and a way to force one. Not part of the
// public header: forcing a path is process-wide state, which the library
// otherwise has none of.
#ifndef EXHIBGEN_LIBRARY_BATCH_PATHS_H_
#define EXHIBGEN_LIBRARY_BATCH_PATHS_H_

#include <vector>

namespace exhibgen::detail {

enum class Batch_path {
  automatic,  // the widest path this processor runs
  scalar,     // one instance after another, as generate_into()
  portable,   // 8 chains side by side in the baseline instruction set
  avx2,       // 16 chains in 256-bit vectors (x86-64 with AVX2)
  avx512,     // 32 chains in 512-bit vectors (x86-64 with AVX-512)
};

// "automatic", "scalar", "portable", "avx2" or "avx512".
const char* batch_path_name(Batch_path path) noexcept;

// The paths this build runs on this processor, scalar first and the one
// chosen automatically last.
std::vector<Batch_path> available_batch_paths();

// Makes every later generate_batch() call, on any thread, take PATH, or
// restores the automatic choice. Returns false, and changes nothing, when
// PATH is not available here.
bool force_batch_path(Batch_path path) noexcept;

// The path generate_batch() takes now.
Batch_path current_batch_path() noexcept;

}  // namespace exhibgen::detail

#endif  // EXHIBGEN_LIBRARY_BATCH_PATHS_H_
