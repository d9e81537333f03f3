/* The least a program can do to produce exhibgen's output: the same bytes
 * on standard output and in the file, through the same write calls (one
 * write(2) per write statement), with nothing else around them. It is the
 * yardstick of bench/run.sh, not a second implementation: it reads SEED
 * and N as plain decimal numbers (blanks, a sign, digits) and leaves out
 * the other number syntaxes, the directory test, the pending-error and
 * at-exit bookkeeping and the start-up of the run-time support.
 *
 *   c_limit FILE SEED N
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

enum { kCapacity = 20, kMax = 20 };

static int failed; /* after the first failed write nothing more is written */

static void emit(int fd, const char* bytes, size_t count) {
  while (!failed && count > 0) {
    ssize_t accepted = write(fd, bytes, count);
    if (accepted <= 0) {
      failed = 1;
      return;
    }
    bytes += accepted;
    count -= (size_t)accepted;
  }
}

/* Appends VALUE in decimal at OUT and returns the end. */
static char* put_integer(char* out, int32_t value) {
  char reversed[10];
  int count = 0;
  uint32_t magnitude = (uint32_t)value;
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  do {
    reversed[count++] = (char)('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  while (count > 0) *out++ = reversed[--count];
  return out;
}

static size_t cut(const char* text, char* out) {
  size_t length = 0;
  while (text != NULL && length < kCapacity && text[length] != '\0') {
    out[length] = text[length];
    ++length;
  }
  return length;
}

/* Blanks, an optional sign, decimal digits, and at most one character
 * after them; anything else is 0. The value wraps modulo 2^32. */
static int32_t decimal(const char* text, size_t length) {
  size_t p = 0;
  uint32_t value = 0;
  int negative = 0;
  while (p < length && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n')) ++p;
  if (p < length && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p == length || text[p] < '0' || text[p] > '9') return 0;
  while (p < length && text[p] >= '0' && text[p] <= '9')
    value = value * 10u + (uint32_t)(text[p++] - '0');
  if (p + 1 < length) return 0;
  return (int32_t)(negative ? 0u - value : value);
}

/* One step of the minimal standard generator by Schrage's method, and a
 * draw from LOW..HIGH. */
static int32_t unif(int32_t* seed, int32_t low, int32_t high) {
  int32_t q = *seed / 127773;
  int32_t r = *seed % 127773;
  if (r < 0) r += 127773;
  int32_t t = (int32_t)(uint32_t)((int64_t)16807 * r - (int64_t)2836 * q);
  if (t < 0) t += 2147483647;
  *seed = t;
  int32_t n = (int32_t)(uint32_t)((int64_t)high - low + 1);
  return (int32_t)(uint32_t)((int64_t)low + (int64_t)t * n / 2147483647);
}

static int32_t T[kMax + 1][kMax + 1];
static int32_t S[kMax + 1][kMax + 1];

int main(int argc, char** argv) {
  char name[kCapacity + 3];
  char temp[kCapacity] = {0};
  char line[64];
  char* end;
  size_t name_length = cut(argc > 1 ? argv[1] : NULL, name);
  int32_t seed = decimal(temp, cut(argc > 2 ? argv[2] : NULL, temp));
  int32_t n = decimal(temp, cut(argc > 3 ? argv[3] : NULL, temp));
  int32_t i, j;
  int fd = 1;

  if (n > kMax) {
    static const char kText[] = ": the number of exhibitions must be at most 20, not ";
    char report[4096 + sizeof kText + 16];
    size_t program = strlen(argv[0]) < 4096 ? strlen(argv[0]) : 4096;
    memcpy(report, argv[0], program);
    memcpy(report + program, kText, sizeof kText - 1);
    end = put_integer(report + program + sizeof kText - 1, n);
    *end++ = '\r';
    *end++ = '\n';
    emit(2, report, (size_t)(end - report));
    return 2;
  }

  memcpy(line, name, name_length);
  memcpy(line + name_length, "\r\n", 2);
  emit(1, line, name_length + 2);
  end = put_integer(line, seed);
  *end++ = '\r', *end++ = '\n';
  emit(1, line, (size_t)(end - line));
  end = put_integer(line, n);
  *end++ = '\r', *end++ = '\n';
  emit(1, line, (size_t)(end - line));
  emit(1, name, name_length);
  if (failed) return 0;

  while (name_length > 1 && name[name_length - 1] == '/') --name_length;
  name[name_length] = '\0';
  if (!(name_length == 0 || (name_length == 1 && name[0] == '-'))) {
    fd = open(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return 0;
  }

  for (i = 1; i <= n; ++i)
    for (j = 1; j <= n; ++j) T[i][j] = unif(&seed, 8, 14);
  for (i = 1; i <= n; ++i) {
    S[0][i] = S[i][0] = unif(&seed, 2, 10);
    S[i][i] = 0;
  }
  for (i = 1; i < n; ++i)
    for (j = i + 1; j <= n; ++j) S[i][j] = S[j][i] = unif(&seed, 2, 10);

  end = put_integer(line, n);
  *end++ = ' ';
  end = put_integer(end, n);
  *end++ = '\r', *end++ = '\n';
  emit(fd, line, (size_t)(end - line));
  for (i = 1; i <= n; ++i) {
    for (j = 1; j <= n; ++j) {
      end = put_integer(line, T[i][j]);
      *end++ = ' ';
      emit(fd, line, (size_t)(end - line));
    }
    emit(fd, "\r\n", 2);
  }
  for (i = 1; i <= n; ++i) {
    end = put_integer(line, S[0][i]);
    *end++ = ' ';
    end = put_integer(end, S[i][0]);
    *end++ = '\r', *end++ = '\n';
    emit(fd, line, (size_t)(end - line));
  }
  for (i = 1; i <= n; ++i) {
    for (j = 1; j <= n; ++j) {
      end = put_integer(line, S[i][j]);
      *end++ = ' ';
      emit(fd, line, (size_t)(end - line));
    }
    emit(fd, " \r\n", 3);
  }
  if (fd != 1) close(fd);
  return 0;
}
