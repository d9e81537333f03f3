/* The plain C yardstick of bench/library_benchmarks.cc. */
#ifndef EXHIBGEN_BENCH_PLAIN_LOOP_H_
#define EXHIBGEN_BENCH_PLAIN_LOOP_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Draws the instance of N exhibitions from SEED into TIMES (n * n) and
 * TRAVEL ((n + 1) * (n + 1)) and writes its text to OUT, which must hold
 * it; returns the text's length. */
size_t plain_instance_text(int32_t seed, int n, int32_t* times, int32_t* travel, char* out);

#ifdef __cplusplus
}
#endif

#endif /* EXHIBGEN_BENCH_PLAIN_LOOP_H_ */
