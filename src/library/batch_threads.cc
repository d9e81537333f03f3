/*
 * Runs a batch's work across threads. for_each_share takes the requested worker count or the
 * hardware count and caps it at the number of lane groups. It hands each extra thread a run of
 * whole groups and does the first run on the calling thread before joining them all.
 */
#include "library/batch_threads.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

// std::thread is missing from MinGW-w64's libstdc++ of the win32 thread
// model; there a batch runs on the calling thread.
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define EXHIBGEN_BATCH_THREADS 1
#include <thread>
#else
#define EXHIBGEN_BATCH_THREADS 0
#endif

namespace exhibgen::detail {

namespace {

unsigned Hardware_threads() {
#if EXHIBGEN_BATCH_THREADS
  const unsigned count = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the count is unknown; one thread is assumed then.
  return count == 0 ? 1 : count;
#else
  return 1;
#endif
}

}  // namespace

void for_each_share(std::size_t count, std::size_t lanes, int threads, Share_work work) {
  std::size_t workers = threads == 0 ? Hardware_threads() : static_cast<std::size_t>(threads);
  workers = std::max<std::size_t>(1, std::min(workers, (count + lanes - 1) / lanes));
#if !EXHIBGEN_BATCH_THREADS
  workers = 1;
#endif
  if (workers == 1) {
    work(0, count);
    return;
  }
#if EXHIBGEN_BATCH_THREADS
  const std::size_t groups = (count + lanes - 1) / lanes;
  // Shares are rounded up to whole groups, for example 4 groups on 3 workers gives 2 groups of
  // lanes each, so fewer threads than workers may start.
  const std::size_t share = (groups + workers - 1) / workers * lanes;
  std::vector<std::thread> pool;
  std::size_t first = share;
  try {
    pool.reserve(workers - 1);
    for (; first < count; first += share) {
      const std::size_t end = std::min(count, first + share);
      pool.emplace_back([=] { work(first, end); });
    }
  } catch (const std::exception&) {
  }
  work(0, std::min(share, count));
  if (first < count) work(first, count);
  for (std::thread& thread : pool) thread.join();
#endif
}

}  // namespace exhibgen::detail
