// The checks of generate_into() and generate_batch(): the number of
// exhibitions, the sizes of the spans and the number of threads.
#ifndef EXHIBGEN_LIBRARY_BATCH_CHECKS_H_
#define EXHIBGEN_LIBRARY_BATCH_CHECKS_H_

#include <cstddef>

namespace exhibgen::detail {

// The sizes of the matrices of COUNT instances of N exhibitions, COUNT *
// N * N times and COUNT * (N + 1) * (N + 1) travel times, or false when
// they do not fit in a size_t.
// REQUIRES: 0 <= n <= max_exhibitions.
bool batch_sizes(std::size_t count, int n, std::size_t& times, std::size_t& travel) noexcept;

// Throws std::invalid_argument, "WHO: " and the reason, unless N lies in
// 0..max_exhibitions and the spans of TIMES_SIZE and TRAVEL_SIZE values
// hold one instance of N exhibitions.
void check_instance_spans(const char* who, int n, std::size_t times_size, std::size_t travel_size);

// The same for a batch of COUNT instances, and THREADS not negative, in
// this order.
void check_batch(const char* who, std::size_t count, int n, std::size_t times_size,
                 std::size_t travel_size, int threads);

}  // namespace exhibgen::detail

#endif  // EXHIBGEN_LIBRARY_BATCH_CHECKS_H_
