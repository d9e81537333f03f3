/* The yardstick of the library's benchmarks: the least C code that makes
 * the same draws and the same text as exhibgen::to_text(exhibgen::generate)
 * for one seed and n, into memory. The same step of the generator (a
 * product reduced without a division, Schrage's factorisation for a
 * negative first state), plain arrays, no checks. Not a second
 * implementation: the benchmark compares its bytes with the library's. */
#include "plain_loop.h"

static int32_t next_state(int32_t seed) {
  if (seed >= 0) {
    uint64_t product = (uint64_t)seed * 16807u;
    uint32_t sum = (uint32_t)(product & 0x7fffffffu) + (uint32_t)(product >> 31);
    if (sum >= 0x7fffffffu) sum -= 0x7fffffffu;
    return (int32_t)sum;
  }
  int32_t q = seed / 127773;
  int32_t r = seed % 127773;
  if (r < 0) r += 127773;
  int32_t t = (int32_t)(uint32_t)((int64_t)16807 * r - (int64_t)2836 * q);
  return t < 0 ? t + 2147483647 : t;
}

static int32_t draw(int32_t* seed, int32_t low, int32_t high) {
  *seed = next_state(*seed);
  return low + (int32_t)((int64_t)*seed * (high - low + 1) / 2147483647);
}

static char* put(char* out, int32_t value) {
  if (value >= 10) *out++ = (char)('0' + value / 10);
  *out++ = (char)('0' + value % 10);
  return out;
}

size_t plain_instance_text(int32_t seed, int n, int32_t* times, int32_t* travel, char* out) {
  const int m = n + 1;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) times[(i - 1) * n + j - 1] = draw(&seed, 8, 14);
  }
  travel[0] = 0;
  for (int i = 1; i <= n; ++i) {
    int32_t d = draw(&seed, 2, 10);
    travel[i] = d;
    travel[i * m] = d;
    travel[i * m + i] = 0;
  }
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      int32_t d = draw(&seed, 2, 10);
      travel[i * m + j] = d;
      travel[j * m + i] = d;
    }
  }

  char* start = out;
  char header[16];
  int length = 0;
  for (int value = n; value > 0; value /= 10) header[length++] = (char)('0' + value % 10);
  if (length == 0) header[length++] = '0';
  for (int copy = 0; copy < 2; ++copy) {
    for (int k = length - 1; k >= 0; --k) *out++ = header[k];
    *out++ = copy == 0 ? ' ' : '\r';
  }
  *out++ = '\n';
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      out = put(out, times[(i - 1) * n + j - 1]);
      *out++ = ' ';
    }
    *out++ = '\r';
    *out++ = '\n';
  }
  for (int i = 1; i <= n; ++i) {
    out = put(out, travel[i]);
    *out++ = ' ';
    out = put(out, travel[i * m]);
    *out++ = '\r';
    *out++ = '\n';
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      out = put(out, travel[i * m + j]);
      *out++ = ' ';
    }
    *out++ = ' ';
    *out++ = '\r';
    *out++ = '\n';
  }
  return (size_t)(out - start);
}
