// The instance: its state, the three generation passes and the file
// layout. Exhibitions are numbered 1..N; number 0 is the start point.
#ifndef EXHIBGEN_GENERATOR_INSTANCE_H_
#define EXHIBGEN_GENERATOR_INSTANCE_H_

#include <cstdint>

#include "runtime/text_file.h"

inline constexpr int32_t kMax_exhibitions = 20;

extern int32_t Time_seed;       // the generator's state
extern int32_t Nb_exhibitions;  // N
extern int32_t I;               // row index of every loop
extern int32_t J;               // column index of the nested loops
extern char Ch;                 // separator after numbers, a blank
// Times, 8..14, in rows and columns 1..N.
extern int32_t T[kMax_exhibitions + 1][kMax_exhibitions + 1];
// Times between exhibitions, 2..10, in rows and columns 0..N.
extern int32_t S[kMax_exhibitions + 1][kMax_exhibitions + 1];

// Fills T and S from Unif on Time_seed, in the order of Draw_instance
// (core/instance_format.h), with I and J as the loop indices.
// REQUIRES: Nb_exhibitions <= kMax_exhibitions.
void Generate_instance();

// Writes the instance to FILE in the layout of Lay_out_instance
// (core/instance_format.h), one write statement per item list, with
// Ch as the separator.
// REQUIRES: Nb_exhibitions <= kMax_exhibitions.
void Write_instance(Text_file& file);

#endif  // EXHIBGEN_GENERATOR_INSTANCE_H_
