// A platform that opens nothing and accepts every write without keeping
// it, for the fuzz targets and the benchmarks. Memory comes from the real
// allocator (src/platform/memory.cc).
#ifndef EXHIBGEN_TESTS_SUPPORT_NULL_PLATFORM_H_
#define EXHIBGEN_TESTS_SUPPORT_NULL_PLATFORM_H_

#include <cstdint>

// Write calls made, and the bytes they carried, since the start.
extern int64_t Null_platform_write_calls;
extern int64_t Null_platform_written_bytes;

#endif  // EXHIBGEN_TESTS_SUPPORT_NULL_PLATFORM_H_
