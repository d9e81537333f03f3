// Seed tables written into storage the caller owns, for seed_table() and
// the C interface.
#ifndef EXHIBGEN_LIBRARY_SEED_TABLE_FILL_H_
#define EXHIBGEN_LIBRARY_SEED_TABLE_FILL_H_

#include <cstdint>

namespace exhibgen::detail {

// Whether a seed table for N_MAX holds COUNT seeds, which seed_table()
// checks last.
// REQUIRES: count >= 0, 1 <= n_max <= max_exhibitions.
bool seed_table_holds(int count, int n_max) noexcept;

// Writes seed_table(COUNT, N_MAX, MASTER) into SEEDS[0..COUNT - 1].
// REQUIRES: seed_table_refusal() takes the arguments.
void fill_seed_table(int count, int n_max, std::int32_t master, std::int32_t* seeds) noexcept;

}  // namespace exhibgen::detail

#endif  // EXHIBGEN_LIBRARY_SEED_TABLE_FILL_H_
