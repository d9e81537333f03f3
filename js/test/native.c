/* The native library's answers for the tests of the npm package and the
 * page, through the same C interface the package calls in WebAssembly.
 *
 *   native texts               reads lines "SEED N" from standard input
 *                              and writes, for each, the length of the
 *                              instance's text on a line, then the text
 *   native seed-table COUNT N_MAX MASTER   the seeds, one a line
 *   native find-seeds SEED N LIMIT         the count of the seeds that
 *                              draw the instance of SEED, then the
 *                              smallest LIMIT of them, one a line
 *
 * Exit status 1 with a line on standard error when a call fails, 2 for a
 * bad command line. Built against the static library by
 * scripts/wasm-check.sh. */
#include <exhibgen/exhibgen_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void* allocate(size_t size) {
  void* memory = malloc(size == 0 ? 1 : size);
  if (memory == NULL) {
    fprintf(stderr, "native: out of memory\n");
    exit(1);
  }
  return memory;
}

static void check(const char* what, int code) {
  if (code != EXHIBGEN_OK) {
    fprintf(stderr, "native: %s: %s\n", what, exhibgen_strerror(code));
    exit(1);
  }
}

static int texts(void) {
  long seed, n;
  while (scanf("%ld %ld", &seed, &n) == 2) {
    size_t length = 0;
    char* text;
    exhibgen_text((int32_t)seed, (int32_t)n, NULL, 0, &length);
    text = allocate(length);
    check("exhibgen_text", exhibgen_text((int32_t)seed, (int32_t)n, text, length, &length));
    printf("%lu\n", (unsigned long)length);
    fwrite(text, 1, length, stdout);
    free(text);
  }
  return 0;
}

static int seed_table(int32_t count, int32_t n_max, int32_t master) {
  int32_t* seeds = allocate((size_t)count * sizeof *seeds);
  int32_t k;
  check("exhibgen_seed_table", exhibgen_seed_table(count, n_max, master, seeds));
  for (k = 0; k < count; ++k) printf("%ld\n", (long)seeds[k]);
  free(seeds);
  return 0;
}

static int find_seeds(int32_t seed, int32_t n, size_t limit) {
  const size_t size = (size_t)(n + 1) * (size_t)(n + 1);
  int32_t* times = allocate(size * sizeof *times);
  int32_t* travel = allocate(size * sizeof *travel);
  int32_t* seeds = allocate(limit * sizeof *seeds);
  uint64_t count = 0, k;
  check("exhibgen_generate", exhibgen_generate(seed, n, times, travel));
  check("exhibgen_find_seeds", exhibgen_find_seeds(n, times, travel, seeds, limit, &count));
  printf("%llu\n", (unsigned long long)count);
  for (k = 0; k < count && k < limit; ++k) printf("%ld\n", (long)seeds[k]);
  free(times);
  free(travel);
  free(seeds);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "texts") == 0) return texts();
  if (argc == 5 && strcmp(argv[1], "seed-table") == 0) {
    return seed_table((int32_t)atol(argv[2]), (int32_t)atol(argv[3]), (int32_t)atol(argv[4]));
  }
  if (argc == 5 && strcmp(argv[1], "find-seeds") == 0) {
    return find_seeds((int32_t)atol(argv[2]), (int32_t)atol(argv[3]), (size_t)atol(argv[4]));
  }
  fprintf(stderr,
          "usage: native texts | seed-table COUNT N_MAX MASTER | find-seeds SEED N LIMIT\n");
  return 2;
}
