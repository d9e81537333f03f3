// exhibgen's C interface: the instances of the exhibgen program and its
// C++ library (exhibgen.h) for C and for every language that calls C
// (Julia's ccall, R's .C, Rust's extern "C", Python's ctypes, Fortran's
// bind(C), Java's foreign functions). A C99 header, also valid C++.
//
// An instance of n exhibitions is a matrix of times T (n by n, 8..14) and
// a symmetric matrix of travel times S ((n + 1) by (n + 1), index 0 the
// start point, 2..10 off the diagonal and 0 on it), both row by row in
// arrays of int32_t: T(i, j) at times[(i - 1) * n + (j - 1)] for i, j in
// 1..n, S(i, j) at travel[i * (n + 1) + j] for i, j in 0..n.
//
// The rules of every function:
//   - It returns a code of enum exhibgen_code: EXHIBGEN_OK (0) when it did
//     its work, another when it did none; exhibgen_strerror() says what a
//     code means. Nothing else leaves it: no exception, no signal.
//   - Memory is the caller's: every array is passed with its size, or a
//     size the arguments fix, and the library writes nothing outside it.
//     Nothing the library allocates is handed out, and nothing is to be
//     freed. A function that fails writes nothing into an output array;
//     only the sizes and counts it reports, and a parse fault, are set.
//   - A pointer may be null only where it points to no elements (an array
//     of 0 values) or where its function says so.
//   - The arguments are checked in the order of the parameters; the first
//     fault gives the code.
//   - There is no global state: any number of threads may call any
//     function at once. Only the batches start threads, and only when
//     asked for more than one.
#ifndef EXHIBGEN_EXHIBGEN_C_H_
#define EXHIBGEN_EXHIBGEN_C_H_

#include <stddef.h>
#include <stdint.h>

#include "exhibgen_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// The largest number of exhibitions; n runs from 0 to it.
#define EXHIBGEN_MAX_EXHIBITIONS 2000
// The ranges of the values of an instance.
#define EXHIBGEN_MIN_TIME 8
#define EXHIBGEN_MAX_TIME 14
#define EXHIBGEN_MIN_TRAVEL 2
#define EXHIBGEN_MAX_TRAVEL 10

// What a function returns.
enum exhibgen_code {
  // It did its work.
  EXHIBGEN_OK = 0,
  // A null pointer where an array or a result is needed, a negative count
  // of threads or seeds, a master seed outside 1..2147483646, a seed table
  // longer than the generator's cycle holds, matrices that make no
  // instance, or arrays larger than memory can address.
  EXHIBGEN_BAD_ARGUMENT = 1,
  // A number of exhibitions outside 0..2000 (1..2000 for a seed table).
  EXHIBGEN_N_OUT_OF_RANGE = 2,
  // The output array is too small for the result; the size needed has
  // been reported and nothing else written.
  EXHIBGEN_BUFFER_TOO_SMALL = 3,
  // The memory the function needs could not be had.
  EXHIBGEN_NO_MEMORY = 4,
  // The text is not an instance's; the exhibgen_parse_fault says where.
  EXHIBGEN_PARSE_FAULT = 5
};

// The size of exhibgen_parse_fault's reason, its closing NUL included.
#define EXHIBGEN_REASON_SIZE 128

// Where and why exhibgen_parse() refused a text.
typedef struct exhibgen_parse_fault {
  // 1-based; the column counts bytes. Both 0 when the text was read.
  uint64_t line;
  uint64_t column;
  // What was expected there, such as "expected a time from 8 to 14",
  // ended by a NUL; empty when the text was read.
  char reason[EXHIBGEN_REASON_SIZE];
} exhibgen_parse_fault;

// The library's version, such as "1.2.0". Never null.
EXHIBGEN_API const char* exhibgen_version(void);

// A sentence that says what CODE means, such as "The number of
// exhibitions is outside 0..2000 (1..2000 for a seed table)."; for a
// number that is no code, a sentence that says so. Never null.
EXHIBGEN_API const char* exhibgen_strerror(int code);

// Draws the instance of N exhibitions from SEED, any 32-bit integer, as
// the exhibgen program does: n * n times into TIMES and (n + 1) * (n + 1)
// travel times into TRAVEL. Every value is written.
// EXHIBGEN_N_OUT_OF_RANGE, EXHIBGEN_BAD_ARGUMENT (a null array).
EXHIBGEN_API int exhibgen_generate(int32_t seed, int32_t n, int32_t* times, int32_t* travel);

// exhibgen_generate() for a caller that passes every argument by
// reference, as R's .C and FORTRAN 77 do: *CODE takes the code, which is
// also returned. CODE may be null.
EXHIBGEN_API int exhibgen_generate_ref(const int32_t* seed, const int32_t* n, int32_t* times,
                                       int32_t* travel, int32_t* code);

// The text of the instance of N exhibitions from SEED in the program's
// file format, byte for byte the file that the program writes for n in
// 1..20 (and 0): "n n", the n rows of T with a blank after every number,
// n lines "s s" of the start point's times, the n rows of S with one more
// blank at the end, every line ended by carriage return and line feed.
// No NUL follows it.
// *LENGTH is set in every case but a null LENGTH: to the size of the text
// in bytes when the code is EXHIBGEN_OK or EXHIBGEN_BUFFER_TOO_SMALL, to 0
// otherwise (an N out of range, say). The text goes into BUFFER only
// when all of it fits in CAPACITY bytes; otherwise nothing is written and
// the code is EXHIBGEN_BUFFER_TOO_SMALL, so a call with CAPACITY 0 (BUFFER
// may then be null) asks for the size. A text is at most 24024011 bytes
// (n = 2000).
// EXHIBGEN_N_OUT_OF_RANGE, EXHIBGEN_BAD_ARGUMENT (a null BUFFER with a
// CAPACITY, a null LENGTH), EXHIBGEN_BUFFER_TOO_SMALL, EXHIBGEN_NO_MEMORY.
EXHIBGEN_API int exhibgen_text(int32_t seed, int32_t n, char* buffer, size_t capacity,
                               size_t* length);

// Reads TEXT, LENGTH bytes in the format of exhibgen_text() (lines may
// also end with a line feed alone), and checks all of it: the layout, the
// ranges, the symmetry and the diagonal. The instance's n goes to *N, its
// matrices to TIMES and TRAVEL, which hold an instance of up to CAPACITY
// exhibitions: CAPACITY * CAPACITY and (CAPACITY + 1) * (CAPACITY + 1)
// values, written as for n exhibitions. When the text's n is larger, *N is
// set and nothing else written (EXHIBGEN_BUFFER_TOO_SMALL). A text that is
// not an instance's gives EXHIBGEN_PARSE_FAULT, *N = -1 and, unless FAULT
// is null, where it went wrong in *FAULT; after a read *FAULT is cleared.
// Takes time linear in LENGTH whatever the text holds.
// EXHIBGEN_BAD_ARGUMENT (a null TEXT with a LENGTH, CAPACITY negative,
// a null N, TIMES or TRAVEL), EXHIBGEN_PARSE_FAULT,
// EXHIBGEN_BUFFER_TOO_SMALL, EXHIBGEN_NO_MEMORY.
EXHIBGEN_API int exhibgen_parse(const char* text, size_t length, int32_t capacity, int32_t* n,
                                int32_t* times, int32_t* travel, exhibgen_parse_fault* fault);

// The instances of N exhibitions from each of the COUNT SEEDS, stacked:
// instance k takes TIMES[k * n * n ...] and TRAVEL[k * (n + 1) * (n + 1)
// ...], each laid out as by exhibgen_generate() and with its values, in
// cells of 4, 2 or 1 bytes. Several seeds' draws advance side by side in
// the processor's vector lanes, over THREADS threads (0: one for each
// hardware thread). With THREADS 1 the calling thread does all the work
// and no thread is started.
// EXHIBGEN_BAD_ARGUMENT (a null array, THREADS negative, arrays larger
// than memory can address), EXHIBGEN_N_OUT_OF_RANGE.
EXHIBGEN_API int exhibgen_generate_batch_int32(const int32_t* seeds, size_t count, int32_t n,
                                               int32_t* times, int32_t* travel, int32_t threads);
EXHIBGEN_API int exhibgen_generate_batch_int16(const int32_t* seeds, size_t count, int32_t n,
                                               int16_t* times, int16_t* travel, int32_t threads);
EXHIBGEN_API int exhibgen_generate_batch_int8(const int32_t* seeds, size_t count, int32_t n,
                                              int8_t* times, int8_t* travel, int32_t threads);

// A table of COUNT seeds for instances of up to N_MAX exhibitions, from
// MASTER (1..2147483646), into SEEDS: seed k is MASTER * 16807^(k * D)
// mod 2147483647, D = N_MAX^2 + N_MAX + N_MAX * (N_MAX - 1) / 2 being the
// draws of an instance of N_MAX, so that no two instances of the table
// share a draw. COUNT * D may not exceed 2147483646.
// EXHIBGEN_BAD_ARGUMENT (COUNT negative, MASTER out of range, too many
// seeds, a null SEEDS), EXHIBGEN_N_OUT_OF_RANGE (N_MAX outside 1..2000).
EXHIBGEN_API int exhibgen_seed_table(int32_t count, int32_t n_max, int32_t master, int32_t* seeds);

// Where SEED stands in the seed table for N_MAX from MASTER: *INDEX is the
// k with seed k of that table equal to SEED, or -1 when no such table
// holds SEED. Any 32-bit SEED may be asked about.
// EXHIBGEN_N_OUT_OF_RANGE (N_MAX outside 1..2000), EXHIBGEN_BAD_ARGUMENT
// (MASTER out of range, a null INDEX).
EXHIBGEN_API int exhibgen_seed_table_index(int32_t seed, int32_t n_max, int32_t master,
                                           int32_t* index);

// The seeds that draw the instance of N exhibitions with TIMES and TRAVEL:
// *COUNT is how many of the 2^32 seeds do (0 to 4294967296), and the
// smallest min(*COUNT, CAPACITY) of them go to SEEDS in increasing order.
// Takes about a tenth of a second for any n >= 1.
// EXHIBGEN_N_OUT_OF_RANGE, EXHIBGEN_BAD_ARGUMENT (a null array or COUNT,
// matrices that make no instance: a value out of range, S not symmetric
// or its diagonal not 0), EXHIBGEN_NO_MEMORY.
EXHIBGEN_API int exhibgen_find_seeds(int32_t n, const int32_t* times, const int32_t* travel,
                                     int32_t* seeds, size_t capacity, uint64_t* count);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // EXHIBGEN_EXHIBGEN_C_H_
