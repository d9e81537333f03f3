/* The native side of bench/wasm_bench.py: the library's C interface,
 * called as the npm package calls it from WebAssembly, timed on this
 * machine in the same run.
 *
 *   wasm_native N SECONDS   one line of JSON: instances of N exhibitions
 *                           per second from exhibgen_generate (the
 *                           matrices, into the same arrays each time),
 *                           from exhibgen_text (the instance and its
 *                           text) and from exhibgen_generate_batch_int32
 *                           (10,000 seeds a call, on the calling thread),
 *                           each the best of three runs of SECONDS; and
 *                           the seconds exhibgen_find_seeds takes for the
 *                           instance of seed 12345, the best of five.
 *
 * Built with -O2 against the static library by bench/wasm_bench.py. */
#define _POSIX_C_SOURCE 199309L
#include <exhibgen/exhibgen_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kBatch = 10000 };

enum Work { kGenerate, kText, kBatches };

struct Arrays {
  int32_t n;
  int32_t* seeds;  /* kBatch */
  int32_t* times;  /* kBatch instances */
  int32_t* travel; /* kBatch instances */
  char* text;
  size_t capacity;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void* allocate(size_t size) {
  void* memory = malloc(size == 0 ? 1 : size);
  if (memory == NULL) {
    fprintf(stderr, "wasm_native: out of memory\n");
    exit(1);
  }
  return memory;
}

static void check(int code) {
  if (code != EXHIBGEN_OK) {
    fprintf(stderr, "wasm_native: %s\n", exhibgen_strerror(code));
    exit(1);
  }
}

/* Makes instances by WORK from *SEED on, for SECONDS; returns how many. */
static long run_for(enum Work work, struct Arrays* a, double seconds, int32_t* seed) {
  long made = 0;
  const double start = now();
  do {
    int k;
    if (work == kBatches) {
      for (k = 0; k < kBatch; ++k) a->seeds[k] = (*seed)++;
      check(exhibgen_generate_batch_int32(a->seeds, kBatch, a->n, a->times, a->travel, 1));
      made += kBatch;
      continue;
    }
    for (k = 0; k < 256; ++k, ++*seed) {
      size_t length = 0;
      check(work == kGenerate ? exhibgen_generate(*seed, a->n, a->times, a->travel)
                              : exhibgen_text(*seed, a->n, a->text, a->capacity, &length));
    }
    made += 256;
  } while (now() - start < seconds);
  return made;
}

/* Instances per second from WORK, the best of three runs of SECONDS. */
static double rate(enum Work work, struct Arrays* a, double seconds) {
  double best = 0;
  int32_t seed = 1;
  int run;
  for (run = 0; run < 3; ++run) {
    const double start = now();
    const long made = run_for(work, a, seconds, &seed);
    const double per_second = (double)made / (now() - start);
    if (per_second > best) best = per_second;
  }
  return best;
}

int main(int argc, char** argv) {
  struct Arrays a;
  double seconds, find_seeds = 1e9;
  size_t cells;
  int32_t found[4];
  uint64_t count = 0;
  int run;
  if (argc != 3) {
    fprintf(stderr, "usage: wasm_native N SECONDS\n");
    return 2;
  }
  a.n = (int32_t)atoi(argv[1]);
  seconds = atof(argv[2]);
  cells = (size_t)kBatch * (size_t)(a.n + 1) * (size_t)(a.n + 1);
  a.seeds = allocate(kBatch * sizeof *a.seeds);
  a.times = allocate(cells * sizeof *a.times);
  a.travel = allocate(cells * sizeof *a.travel);
  a.capacity = 0;
  exhibgen_text(12345, a.n, NULL, 0, &a.capacity);
  a.capacity *= 2;
  a.text = allocate(a.capacity);
  for (run = 0; run < 5; ++run) {
    double start, took;
    check(exhibgen_generate(12345, a.n, a.times, a.travel));
    start = now();
    check(exhibgen_find_seeds(a.n, a.times, a.travel, found, 4, &count));
    took = now() - start;
    if (took < find_seeds) find_seeds = took;
  }
  printf("{\"n\": %d, \"generate_per_second\": %.0f, \"text_per_second\": %.0f, ", (int)a.n,
         rate(kGenerate, &a, seconds), rate(kText, &a, seconds));
  printf("\"batch_per_second\": %.0f, \"find_seeds_seconds\": %.6f, \"find_seeds_count\": %llu}\n",
         rate(kBatches, &a, seconds), find_seeds, (unsigned long long)count);
  free(a.seeds);
  free(a.times);
  free(a.travel);
  free(a.text);
  return 0;
}
