// How generate_batch() shares a batch among threads.
#ifndef EXHIBGEN_LIBRARY_BATCH_THREADS_H_
#define EXHIBGEN_LIBRARY_BATCH_THREADS_H_

#include <cstddef>

namespace exhibgen::detail {

// A reference to a callable WORK(FIRST, END) that handles items
// FIRST..END - 1; it must outlive the call it is passed to.
class Share_work {
 public:
  template <class Work>
  Share_work(const Work& work) noexcept
      : work_(&work), call_([](const void* w, std::size_t first, std::size_t end) {
          (*static_cast<const Work*>(w))(first, end);
        }) {}

  void operator()(std::size_t first, std::size_t end) const { call_(work_, first, end); }

 private:
  const void* work_;
  void (*call_)(const void*, std::size_t, std::size_t);
};

// Calls WORK over items 0..COUNT - 1, in groups of LANES, on up to THREADS
// threads (0: one per hardware thread), the calling thread among them:
// each thread takes a run of whole groups, the last one the rest; more
// threads than groups would only repeat lanes. One thread, or a build
// without threads, calls WORK(0, COUNT) on the calling thread and starts
// none. A share whose thread cannot start (no memory, no thread) is done
// on the calling thread. Returns when every share is done.
// REQUIRES: lanes >= 1, threads >= 0; WORK does not throw.
void for_each_share(std::size_t count, std::size_t lanes, int threads, Share_work work);

}  // namespace exhibgen::detail

#endif  // EXHIBGEN_LIBRARY_BATCH_THREADS_H_
