/* A C99 program over the exhibgen shared library, as a port to another
 * language would call it; it is compiled with -std=c99 -Wall -Wextra
 * -pedantic -Werror.
 *
 *   c_consumer text SEED N   writes the instance's text to standard output,
 *                            once the C interface's other ways to the same
 *                            instance agree with it: its matrices, the
 *                            text read back, batches in cells of 1, 2 and
 *                            4 bytes, and the by-reference call
 *   c_consumer refusals      makes calls with bad arguments and checks
 *                            that each gives its code and writes nothing
 *                            into arrays of exactly the size given (so an
 *                            address sanitizer sees a write past them)
 *
 * Exit status 0 when everything holds, 1 with a line on standard error
 * for each thing that does not, 2 for a bad command line. */
#include <exhibgen/exhibgen_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

/* Every failed check adds one; each mode turns a nonzero count into exit status 1. */
static int failures = 0;

/* Each line gives the code received together with the library's text for it, and the code
   expected. */
static void fail(const char* what, int got, int expected) {
  fprintf(stderr, "c_consumer: %s gives %d (%s), not %d\n", what, got, exhibgen_strerror(got),
          expected);
  ++failures;
}

static void check(const char* what, int got, int expected) {
  if (got != expected) fail(what, got, expected);
}

/* Never returns null: a size of 0, as for n 0, still allocates one byte, and a refusal exits with
   status 1. */
static void* allocate(size_t size) {
  void* memory = malloc(size == 0 ? 1 : size);
  if (memory == NULL) {
    fprintf(stderr, "c_consumer: out of memory\n");
    exit(1);
  }
  return memory;
}

/* The cells of a batch of one seed against the matrices of int32_t. */
static int same_cells8(const int8_t* cells, const int32_t* values, size_t size) {
  size_t i;
  for (i = 0; i < size; ++i) {
    /* Each narrow cell is widened and compared with the 32-bit value, so a value the narrow type
       cannot hold fails the check. */
    if (cells[i] != values[i]) return 0;
  }
  return 1;
}

static int same_cells16(const int16_t* cells, const int32_t* values, size_t size) {
  size_t i;
  for (i = 0; i < size; ++i) {
    if (cells[i] != values[i]) return 0;
  }
  return 1;
}

static int write_text(int32_t seed, int32_t n) {
  /* There are n by n exhibition times and (n + 1) by (n + 1) travel values; for n 2 that is 4 and
     9. */
  const size_t times_size = (size_t)n * (size_t)n;
  const size_t travel_size = ((size_t)n + 1) * ((size_t)n + 1);
  int32_t* times = allocate(times_size * sizeof *times);
  int32_t* travel = allocate(travel_size * sizeof *travel);
  int32_t* read_times = allocate(times_size * sizeof *read_times);
  int32_t* read_travel = allocate(travel_size * sizeof *read_travel);
  int16_t* times16 = allocate(times_size * sizeof *times16);
  int16_t* travel16 = allocate(travel_size * sizeof *travel16);
  int8_t* times8 = allocate(times_size * sizeof *times8);
  int8_t* travel8 = allocate(travel_size * sizeof *travel8);
  char* text = NULL;
  size_t length = 0;
  int32_t read_n = -1;
  int32_t code = -1;
  exhibgen_parse_fault fault;
  int status;

  /* The size first, then the text into a buffer of exactly that size. */
  status = exhibgen_text(seed, n, NULL, 0, &length);
  /* A null buffer of size 0 must be refused with BUFFER_TOO_SMALL, with the needed size stored in
     length. Any other code ends this mode at once. */
  if (status != EXHIBGEN_BUFFER_TOO_SMALL) {
    fail("exhibgen_text asked for the size", status, EXHIBGEN_BUFFER_TOO_SMALL);
    return 1;
  }
  /* Exactly length bytes, so a write past the text is an overflow an address sanitizer reports. */
  text = allocate(length);
  check("exhibgen_text", exhibgen_text(seed, n, text, length, &length), EXHIBGEN_OK);
  check("exhibgen_generate", exhibgen_generate(seed, n, times, travel), EXHIBGEN_OK);
  /* The parse is given room for n exhibitions, the same size as generated, and must report n back
     through read_n. */
  check("exhibgen_parse", exhibgen_parse(text, length, n, &read_n, read_times, read_travel, &fault),
        EXHIBGEN_OK);
  if (read_n != n || memcmp(times, read_times, times_size * sizeof *times) != 0 ||
      memcmp(travel, read_travel, travel_size * sizeof *travel) != 0) {
    fprintf(stderr, "c_consumer: the text read back is not the generated instance\n");
    ++failures;
  }
  /* Each batch gets a pointer to one seed and a count of 1. The last argument is the thread count,
     1 here and 2 below, the same argument the refusals set to -1. */
  check("exhibgen_generate_batch_int16",
        exhibgen_generate_batch_int16(&seed, 1, n, times16, travel16, 1), EXHIBGEN_OK);
  check("exhibgen_generate_batch_int8",
        exhibgen_generate_batch_int8(&seed, 1, n, times8, travel8, 2), EXHIBGEN_OK);
  /* Comparing the narrow batches with the int32 matrices checks their values and that each value
     fits a 1- or 2-byte cell. */
  if (!same_cells16(times16, times, times_size) || !same_cells16(travel16, travel, travel_size) ||
      !same_cells8(times8, times, times_size) || !same_cells8(travel8, travel, travel_size)) {
    fprintf(stderr, "c_consumer: a batch's cells are not the generated instance\n");
    ++failures;
  }
  /* Seed and n go by address, and the code comes back through code as well as through the return
     value. Only the times are compared with the generated ones. */
  check("exhibgen_generate_ref", exhibgen_generate_ref(&seed, &n, read_times, read_travel, &code),
        EXHIBGEN_OK);
  if (code != EXHIBGEN_OK || memcmp(times, read_times, times_size * sizeof *times) != 0) {
    fprintf(stderr, "c_consumer: the call by reference differs\n");
    ++failures;
  }
  /* The text is written only when every check held, so a failing run leaves standard output empty.
     A short fwrite counts as a failure. */
  if (failures == 0 && fwrite(text, 1, length, stdout) != length) ++failures;
  free(text);
  free(times);
  free(travel);
  free(read_times);
  free(read_travel);
  free(times16);
  free(travel16);
  free(times8);
  free(travel8);
  /* The flush is reached only when there are no failures, and a failed flush still makes the
     status 1. */
  return failures == 0 && fflush(stdout) == 0 ? 0 : 1;
}

/* Arrays of exactly the sizes the calls are given, filled with a byte no
 * call writes. */
#define FILL 0x5a
/* Heap arrays of exactly the sizes passed for n 2, so a write beyond them is an overflow a
   sanitizer sees. */
struct arrays {
  int32_t* times;  /* 4 values: 2 exhibitions */
  int32_t* travel; /* 9 values */
  /* 4 and 9 one-byte cells, the same shapes as times and travel. */
  int8_t* times8;
  int8_t* travel8;
  int32_t* seeds; /* 3 values */
  char* text;     /* 10 bytes */
};

/* Every array is refilled after each call, so a stray write is blamed only on the call that made
   it. */
static void fill(struct arrays* a) {
  memset(a->times, FILL, 4 * sizeof *a->times);
  memset(a->travel, FILL, 9 * sizeof *a->travel);
  memset(a->times8, FILL, 4);
  memset(a->travel8, FILL, 9);
  memset(a->seeds, FILL, 3 * sizeof *a->seeds);
  memset(a->text, FILL, 10);
}

static int untouched(const void* memory, size_t size) {
  const unsigned char* bytes = memory;
  size_t i;
  for (i = 0; i < size; ++i) {
    if (bytes[i] != FILL) return 0;
  }
  return 1;
}

/* Checks the code, then that no array changed, then refills. A call that wrote anything is named
   with "wrote into an array". */
static void expect(const char* what, struct arrays* a, int got, int expected) {
  check(what, got, expected);
  if (!untouched(a->times, 4 * sizeof *a->times) || !untouched(a->travel, 9 * sizeof *a->travel) ||
      !untouched(a->times8, 4) || !untouched(a->travel8, 9) ||
      !untouched(a->seeds, 3 * sizeof *a->seeds) || !untouched(a->text, 10)) {
    fprintf(stderr, "c_consumer: %s wrote into an array\n", what);
    ++failures;
  }
  fill(a);
}

static int refusals(void) {
  /* Two seeds, although every batch call below asks for a count of 1 or an impossible count. */
  static const int32_t two_seeds[2] = {1, 2};
  /* Seed 1, n 2, whose text is 43 bytes. */
  static const char two[] = "2 2\r\n8 8 \r\n13 11 \r\n6 6\r\n3 3\r\n0 2  \r\n2 0  \r\n";
  /* The first four values of that text, the times of seed 1 with n 2. */
  static const int32_t one_two_times[4] = {8, 8, 13, 11};
  /* A 3 by 3 travel matrix whose only asymmetry is entry (1,2) = 2 against (2,1) = 9. */
  static const int32_t not_symmetric[9] = {0, 6, 3, 6, 0, 2, 3, 9, 0};
  struct arrays a;
  /* Length and n are expected to change as checked after some calls. Index and count must keep
     these values through every refusal. */
  size_t length = 99;
  int32_t n = -5;
  int32_t index = -5;
  uint64_t count = 99;
  exhibgen_parse_fault fault;

  a.times = allocate(4 * sizeof *a.times);
  a.travel = allocate(9 * sizeof *a.travel);
  a.times8 = allocate(4);
  a.travel8 = allocate(9);
  a.seeds = allocate(3 * sizeof *a.seeds);
  a.text = allocate(10);
  fill(&a);

  /* -1 and 2001 sit on either side of the accepted range of n, here and in each later family of
     calls. */
  expect("generate, n -1", &a, exhibgen_generate(1, -1, a.times, a.travel),
         EXHIBGEN_N_OUT_OF_RANGE);
  expect("generate, n 2001", &a, exhibgen_generate(1, 2001, a.times, a.travel),
         EXHIBGEN_N_OUT_OF_RANGE);
  expect("generate, null times", &a, exhibgen_generate(1, 2, NULL, a.travel),
         EXHIBGEN_BAD_ARGUMENT);
  expect("generate, null travel", &a, exhibgen_generate(1, 2, a.times, NULL),
         EXHIBGEN_BAD_ARGUMENT);
  /* Too small a buffer still reports the needed size, 43 for seed 1 and n 2, and none of the text
     may reach the 10 bytes. */
  expect("text, a buffer of 10 bytes", &a, exhibgen_text(1, 2, a.text, 10, &length),
         EXHIBGEN_BUFFER_TOO_SMALL);
  if (length != 43) {
    fprintf(stderr, "c_consumer: exhibgen_text reports %lu bytes, not 43\n", (unsigned long)length);
    ++failures;
  }
  expect("text, n -1", &a, exhibgen_text(1, -1, a.text, 10, &length), EXHIBGEN_N_OUT_OF_RANGE);
  expect("text, n 2001", &a, exhibgen_text(1, 2001, a.text, 10, &length), EXHIBGEN_N_OUT_OF_RANGE);
  /* After a refusal for an n out of range, the reported length must be 0. */
  if (length != 0) {
    fprintf(stderr, "c_consumer: exhibgen_text reports a length for an n out of range\n");
    ++failures;
  }
  expect("text, null buffer", &a, exhibgen_text(1, 2, NULL, 10, &length), EXHIBGEN_BAD_ARGUMENT);
  expect("text, null length", &a, exhibgen_text(1, 2, a.text, 10, NULL), EXHIBGEN_BAD_ARGUMENT);
  /* Room for one exhibition is too small, but the parse must still report the text's n, 2, through
     n. */
  expect("parse, room for 1 exhibition", &a,
         exhibgen_parse(two, sizeof two - 1, 1, &n, a.times, a.travel, &fault),
         EXHIBGEN_BUFFER_TOO_SMALL);
  if (n != 2) {
    fprintf(stderr, "c_consumer: exhibgen_parse reports n %ld, not 2\n", (long)n);
    ++failures;
  }
  /* Dropping the last four bytes cuts the seventh line to "2 0". The fault must be at its fourth
     column, "expected a blank", with n set to -1. */
  expect("parse, a text cut short", &a,
         exhibgen_parse(two, sizeof two - 5, 2, &n, a.times, a.travel, &fault),
         EXHIBGEN_PARSE_FAULT);
  if (n != -1 || fault.line != 7 || fault.column != 4 ||
      strcmp(fault.reason, "expected a blank") != 0) {
    fprintf(stderr, "c_consumer: exhibgen_parse reports line %lu, column %lu: %s\n",
            (unsigned long)fault.line, (unsigned long)fault.column, fault.reason);
    ++failures;
  }
  /* The null text is refused even though a nonzero length is given. */
  expect("parse, null text", &a, exhibgen_parse(NULL, 3, 2, &n, a.times, a.travel, NULL),
         EXHIBGEN_BAD_ARGUMENT);
  expect("parse, null n", &a, exhibgen_parse(two, sizeof two - 1, 2, NULL, a.times, a.travel, NULL),
         EXHIBGEN_BAD_ARGUMENT);
  expect("batch, n -1", &a, exhibgen_generate_batch_int8(two_seeds, 1, -1, a.times8, a.travel8, 1),
         EXHIBGEN_N_OUT_OF_RANGE);
  expect("batch, n 2001", &a,
         exhibgen_generate_batch_int8(two_seeds, 1, 2001, a.times8, a.travel8, 1),
         EXHIBGEN_N_OUT_OF_RANGE);
  expect("batch, null seeds", &a, exhibgen_generate_batch_int8(NULL, 1, 2, a.times8, a.travel8, 1),
         EXHIBGEN_BAD_ARGUMENT);
  expect("batch, null times", &a, exhibgen_generate_batch_int32(two_seeds, 1, 2, NULL, a.travel, 1),
         EXHIBGEN_BAD_ARGUMENT);
  expect("batch, threads -1", &a,
         exhibgen_generate_batch_int8(two_seeds, 1, 2, a.times8, a.travel8, -1),
         EXHIBGEN_BAD_ARGUMENT);
  /* A seed count of SIZE_MAX cannot fit in memory and must be refused before any cell is written. */
  expect("batch, more than memory holds", &a,
         exhibgen_generate_batch_int8(two_seeds, (size_t)-1, 2, a.times8, a.travel8, 1),
         EXHIBGEN_BAD_ARGUMENT);
  expect("seed table, count -1", &a, exhibgen_seed_table(-1, 20, 1, a.seeds),
         EXHIBGEN_BAD_ARGUMENT);
  expect("seed table, n_max 0", &a, exhibgen_seed_table(3, 0, 1, a.seeds), EXHIBGEN_N_OUT_OF_RANGE);
  expect("seed table, n_max 2001", &a, exhibgen_seed_table(3, 2001, 1, a.seeds),
         EXHIBGEN_N_OUT_OF_RANGE);
  expect("seed table, master 0", &a, exhibgen_seed_table(3, 20, 0, a.seeds), EXHIBGEN_BAD_ARGUMENT);
  expect("seed table, longer than the cycle", &a, exhibgen_seed_table(INT32_MAX, 1, 1, a.seeds),
         EXHIBGEN_BAD_ARGUMENT);
  expect("seed table, null seeds", &a, exhibgen_seed_table(3, 20, 1, NULL), EXHIBGEN_BAD_ARGUMENT);
  expect("seed table index, n_max 2001", &a, exhibgen_seed_table_index(1, 2001, 1, &index),
         EXHIBGEN_N_OUT_OF_RANGE);
  expect("seed table index, null index", &a, exhibgen_seed_table_index(1, 20, 1, NULL),
         EXHIBGEN_BAD_ARGUMENT);
  /* Three output slots are given; a refusal must leave count at 99, as checked at the end. */
  expect("find seeds, n 2001", &a,
         exhibgen_find_seeds(2001, one_two_times, not_symmetric, a.seeds, 3, &count),
         EXHIBGEN_N_OUT_OF_RANGE);
  /* Only the travel matrix's asymmetry is wrong in this call, so that alone must cause the
     refusal. */
  expect("find seeds, S not symmetric", &a,
         exhibgen_find_seeds(2, one_two_times, not_symmetric, a.seeds, 3, &count),
         EXHIBGEN_BAD_ARGUMENT);
  expect("find seeds, null count", &a,
         exhibgen_find_seeds(2, one_two_times, not_symmetric, a.seeds, 3, NULL),
         EXHIBGEN_BAD_ARGUMENT);
  if (index != -5 || count != 99) {
    fprintf(stderr, "c_consumer: a refused call reported an index or a count\n");
    ++failures;
  }

  free(a.times);
  free(a.travel);
  free(a.times8);
  free(a.travel8);
  free(a.seeds);
  free(a.text);
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  /* Anything but "refusals" alone, or "text" with two numbers, is a usage error with status 2. */
  if (argc == 2 && strcmp(argv[1], "refusals") == 0) return refusals();
  if (argc == 4 && strcmp(argv[1], "text") == 0) {
#ifdef _WIN32
    /* The text goes out as it is: no line feed may become another CR LF. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    /* No end check is made on strtoll, so a non-number reads as 0, and values outside int32_t are
       narrowed by the cast. */
    return write_text((int32_t)strtoll(argv[2], NULL, 10), (int32_t)strtoll(argv[3], NULL, 10));
  }
  fprintf(stderr, "usage: c_consumer text SEED N | c_consumer refusals\n");
  return 2;
}
