// The C interface over the C++ library. Each entry point checks its
// arguments itself, in the order of its parameters, before it calls the
// library, so that for any arguments the library throws nothing but a
// refused memory request, a parse_error (exhibgen_parse) or, for matrices
// that make no instance, an invalid_argument (exhibgen_find_seeds); each
// catches whatever it could throw and returns its code.
#include "exhibgen/exhibgen_c.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exhibgen/exhibgen.h"
#include "library/batch_checks.h"
#include "library/seed_table_fill.h"

// The C header's limits must equal the C++ library's, so the range checks here match the ones the
// library enforces.
static_assert(EXHIBGEN_MAX_EXHIBITIONS == exhibgen::max_exhibitions);
static_assert(EXHIBGEN_MIN_TIME == exhibgen::min_time && EXHIBGEN_MAX_TIME == exhibgen::max_time);
static_assert(EXHIBGEN_MIN_TRAVEL == exhibgen::min_travel &&
              EXHIBGEN_MAX_TRAVEL == exhibgen::max_travel);

namespace {

// 2^31 - 2, the largest state on the generator's cycle; a master seed must lie in 1..2^31 - 2.
constexpr std::int32_t kLargest_master = 2147483646;

bool N_in_range(std::int32_t n) { return n >= 0 && n <= exhibgen::max_exhibitions; }

// A seed table needs at least one exhibition, while generation also accepts 0.
bool N_max_in_range(std::int32_t n_max) { return n_max >= 1 && n_max <= exhibgen::max_exhibitions; }

bool Master_in_range(std::int32_t master) { return master >= 1 && master <= kLargest_master; }

// The values of the matrices of one instance of N exhibitions.
// REQUIRES: N_in_range(n).
std::size_t Times_size(std::int32_t n) { return static_cast<std::size_t>(n) * n; }
// The travel matrix has one row and one column more than the time matrix: N = 3 gives 9 times and
// 16 travel times.
std::size_t Travel_size(std::int32_t n) { return Times_size(n + 1); }

// A pointer to SIZE elements: null only for none.
bool Points_to(const void* array, std::size_t size) { return array != nullptr || size == 0; }

// CALL(), which returns a code, or the code of what it throws.
template <class Call>
int Guarded(Call&& call) noexcept {
  // Refused memory requests and length errors become EXHIBGEN_NO_MEMORY, and anything else becomes
  // EXHIBGEN_BAD_ARGUMENT, so no exception crosses the C boundary.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return EXHIBGEN_NO_MEMORY;
  } catch (const std::length_error&) {
    return EXHIBGEN_NO_MEMORY;
  } catch (...) {
    // The library refuses only arguments, and those are checked above.
    return EXHIBGEN_BAD_ARGUMENT;
  }
}

template <class Value>
int Generate_batch(const std::int32_t* seeds, std::size_t count, std::int32_t n, Value* times,
                   Value* travel, std::int32_t threads) {
  // Checks run in the order of the parameters. N is checked before batch_sizes, which requires it
  // in range, and a batch too large for size_t is refused as a bad argument.
  if (!Points_to(seeds, count)) return EXHIBGEN_BAD_ARGUMENT;
  if (!N_in_range(n)) return EXHIBGEN_N_OUT_OF_RANGE;
  std::size_t times_size = 0;
  std::size_t travel_size = 0;
  if (!exhibgen::detail::batch_sizes(count, n, times_size, travel_size)) {
    return EXHIBGEN_BAD_ARGUMENT;
  }
  if (!Points_to(times, times_size) || !Points_to(travel, travel_size) || threads < 0) {
    return EXHIBGEN_BAD_ARGUMENT;
  }
  // The spans have exactly the sizes batch_sizes gave, so generate_batch's own size checks pass.
  return Guarded([&] {
    exhibgen::generate_batch(std::span(seeds, count), n, std::span(times, times_size),
                             std::span(travel, travel_size), threads);
    return EXHIBGEN_OK;
  });
}

// A null fault is allowed. The reason is zeroed in full, so it reads as an empty terminated
// string.
void Clear(exhibgen_parse_fault* fault) {
  if (fault == nullptr) return;
  fault->line = 0;
  fault->column = 0;
  std::memset(fault->reason, 0, sizeof fault->reason);
}

// The reason is cut to the room there is, which the library's reasons
// never need.
void Record(const exhibgen::parse_error& error, exhibgen_parse_fault* fault) {
  // Because Clear zeroed the buffer, copying at most its size minus one bytes always leaves a
  // terminating zero.
  Clear(fault);
  if (fault == nullptr) return;
  fault->line = error.line();
  fault->column = error.column();
  const std::string& reason = error.reason();
  std::memcpy(fault->reason, reason.data(), std::min(reason.size(), sizeof fault->reason - 1));
}

}  // namespace

extern "C" {

const char* exhibgen_version(void) { return exhibgen::version(); }

// Each code maps to a fixed string, and an unknown code gets a fallback text rather than null.
const char* exhibgen_strerror(int code) {
  switch (code) {
    case EXHIBGEN_OK:
      return "The call succeeded.";
    case EXHIBGEN_BAD_ARGUMENT:
      return "An argument is invalid: a null pointer, a negative count, a master seed or a "
             "table outside the generator's cycle, or matrices that make no instance.";
    case EXHIBGEN_N_OUT_OF_RANGE:
      return "The number of exhibitions is outside 0..2000 (1..2000 for a seed table).";
    case EXHIBGEN_BUFFER_TOO_SMALL:
      return "The output buffer is too small; the size needed has been reported.";
    case EXHIBGEN_NO_MEMORY:
      return "The memory needed could not be had.";
    case EXHIBGEN_PARSE_FAULT:
      return "The text is not an instance; the parse fault says where.";
    default:
      return "The number is not an exhibgen code.";
  }
}

int exhibgen_generate(int32_t seed, int32_t n, int32_t* times, int32_t* travel) {
  if (!N_in_range(n)) return EXHIBGEN_N_OUT_OF_RANGE;
  // TRAVEL is tested only for null, since its (N + 1)^2 values are never zero in number.
  if (!Points_to(times, Times_size(n)) || travel == nullptr) return EXHIBGEN_BAD_ARGUMENT;
  return Guarded([&] {
    exhibgen::generate_into(seed, n, std::span(times, Times_size(n)),
                            std::span(travel, Travel_size(n)));
    return EXHIBGEN_OK;
  });
}

int exhibgen_generate_ref(const int32_t* seed, const int32_t* n, int32_t* times, int32_t* travel,
                          int32_t* code) {
  // For callers that pass every argument by pointer. CODE, when not null, receives the result even
  // when SEED or N is null.
  const int result = seed == nullptr || n == nullptr ? EXHIBGEN_BAD_ARGUMENT
                                                     : exhibgen_generate(*seed, *n, times, travel);
  if (code != nullptr) *code = result;
  return result;
}

int exhibgen_text(int32_t seed, int32_t n, char* buffer, size_t capacity, size_t* length) {
  // LENGTH is zeroed first, so every early return leaves it at 0.
  if (length != nullptr) *length = 0;
  if (!N_in_range(n)) return EXHIBGEN_N_OUT_OF_RANGE;
  if (!Points_to(buffer, capacity) || length == nullptr) return EXHIBGEN_BAD_ARGUMENT;
  return Guarded([&] {
    const std::string text = exhibgen::to_text(exhibgen::generate(seed, n));
    *length = text.size();
    // LENGTH already holds the size needed, so the caller can retry with that capacity. No
    // terminating zero is written after the text.
    if (text.size() > capacity) return EXHIBGEN_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.data(), text.size());
    return EXHIBGEN_OK;
  });
}

int exhibgen_parse(const char* text, size_t length, int32_t capacity, int32_t* n, int32_t* times,
                   int32_t* travel, exhibgen_parse_fault* fault) {
  // CAPACITY is the largest N the output buffers are taken to hold: CAPACITY^2 times and (CAPACITY
  // + 1)^2 travel times.
  if (!Points_to(text, length) || capacity < 0 || n == nullptr) return EXHIBGEN_BAD_ARGUMENT;
  // TIMES holds CAPACITY^2 values, so it may be null when CAPACITY is 0.
  if ((times == nullptr && capacity > 0) || travel == nullptr) return EXHIBGEN_BAD_ARGUMENT;
  return Guarded([&] {
    std::optional<exhibgen::Instance> instance;
    try {
      instance = exhibgen::parse(std::string_view(text, length));
    } catch (const exhibgen::parse_error& error) {
      *n = -1;
      Record(error, fault);
      return EXHIBGEN_PARSE_FAULT;
    }
    *n = instance->n();
    Clear(fault);
    // N is reported even when the buffers are too small, so the caller can size them and parse
    // again.
    if (instance->n() > capacity) return EXHIBGEN_BUFFER_TOO_SMALL;
    std::copy(instance->time_matrix().begin(), instance->time_matrix().end(), times);
    std::copy(instance->travel_matrix().begin(), instance->travel_matrix().end(), travel);
    return EXHIBGEN_OK;
  });
}

int exhibgen_generate_batch_int32(const int32_t* seeds, size_t count, int32_t n, int32_t* times,
                                  int32_t* travel, int32_t threads) {
  // The three batch entry points share one template and differ only in the element type of the
  // output matrices.
  return Generate_batch(seeds, count, n, times, travel, threads);
}

int exhibgen_generate_batch_int16(const int32_t* seeds, size_t count, int32_t n, int16_t* times,
                                  int16_t* travel, int32_t threads) {
  return Generate_batch(seeds, count, n, times, travel, threads);
}

int exhibgen_generate_batch_int8(const int32_t* seeds, size_t count, int32_t n, int8_t* times,
                                 int8_t* travel, int32_t threads) {
  return Generate_batch(seeds, count, n, times, travel, threads);
}

int exhibgen_seed_table(int32_t count, int32_t n_max, int32_t master, int32_t* seeds) {
  // Checks run in the order of the parameters, then seed_table_holds checks that COUNT seeds fit
  // the table for N_MAX before SEEDS is tested.
  if (count < 0) return EXHIBGEN_BAD_ARGUMENT;
  if (!N_max_in_range(n_max)) return EXHIBGEN_N_OUT_OF_RANGE;
  if (!Master_in_range(master)) return EXHIBGEN_BAD_ARGUMENT;
  if (!exhibgen::detail::seed_table_holds(count, n_max) ||
      !Points_to(seeds, static_cast<std::size_t>(count))) {
    return EXHIBGEN_BAD_ARGUMENT;
  }
  exhibgen::detail::fill_seed_table(count, n_max, master, seeds);
  return EXHIBGEN_OK;
}

int exhibgen_seed_table_index(int32_t seed, int32_t n_max, int32_t master, int32_t* index) {
  if (!N_max_in_range(n_max)) return EXHIBGEN_N_OUT_OF_RANGE;
  if (!Master_in_range(master) || index == nullptr) return EXHIBGEN_BAD_ARGUMENT;
  return Guarded([&] {
    *index = exhibgen::seed_table_index(seed, n_max, master).value_or(-1);
    return EXHIBGEN_OK;
  });
}

int exhibgen_find_seeds(int32_t n, const int32_t* times, const int32_t* travel, int32_t* seeds,
                        size_t capacity, uint64_t* count) {
  if (!N_in_range(n)) return EXHIBGEN_N_OUT_OF_RANGE;
  const std::size_t times_size = Times_size(n);
  const std::size_t travel_size = Travel_size(n);
  if (!Points_to(times, times_size) || travel == nullptr || !Points_to(seeds, capacity) ||
      count == nullptr) {
    return EXHIBGEN_BAD_ARGUMENT;
  }
  return Guarded([&] {
    // Matrices that make no instance are refused here, with
    // std::invalid_argument.
    const exhibgen::Instance instance(n, std::vector<std::int32_t>(times, times + times_size),
                                      std::vector<std::int32_t>(travel, travel + travel_size));
    // find_seeds is passed CAPACITY. Only the seeds it returns are copied into SEEDS, while COUNT
    // receives found.count.
    const exhibgen::found_seeds found = exhibgen::find_seeds(instance, capacity);
    std::copy(found.seeds.begin(), found.seeds.end(), seeds);
    *count = found.count;
    return EXHIBGEN_OK;
  });
}

}  // extern "C"
