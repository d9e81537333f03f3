// The random number generator: one step of the Park-Miller minimal
// standard generator (multiplier 16807, modulus 2^31 - 1) per call.
#ifndef EXHIBGEN_GENERATOR_UNIF_H_
#define EXHIBGEN_GENERATOR_UNIF_H_

#include <cstdint>

// Advances SEED by one step and returns a number in LOW..HIGH (both
// included) whenever HIGH - LOW + 1 lies in 1..2^31 - 1 and the new state
// is not negative. Every Integer is a valid first state; 0 stays 0.
int32_t Unif(int32_t& Seed, int32_t Low, int32_t High);

#endif  // EXHIBGEN_GENERATOR_UNIF_H_
