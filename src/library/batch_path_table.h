// The table of generate_batch()'s code paths: for each one its name, how
// many chains it draws side by side, the functions that fill a group of
// lanes, and whether this processor runs it. Everything the library knows
// of a path is one entry here.
#ifndef EXHIBGEN_LIBRARY_BATCH_PATH_TABLE_H_
#define EXHIBGEN_LIBRARY_BATCH_PATH_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "library/batch_paths.h"

namespace exhibgen::detail {

// Fills the instances of a group of lanes, one chain a lane, whose states
// one step before their first draws are PREVIOUS, into TIMES[l] and
// TRAVEL[l] (see Fill_lanes in library/batch_lanes.h).
template <class Value>
using Lanes_fill = void (*)(const std::uint32_t* previous, int n, Value* const* times,
                            Value* const* travel);

// A path's fill for each element type; all null for a path without lanes
// or one that this build leaves out.
struct Lanes_fills {
  Lanes_fill<std::int8_t> int8 = nullptr;
  Lanes_fill<std::int16_t> int16 = nullptr;
  Lanes_fill<std::int32_t> int32 = nullptr;

  template <class Value>
  constexpr Lanes_fill<Value> of() const {
    if constexpr (sizeof(Value) == 1) {
      return int8;
    } else if constexpr (sizeof(Value) == 2) {
      return int16;
    } else {
      return int32;
    }
  }
};

// The most chains any path draws side by side.
inline constexpr std::size_t kMost_lanes = 32;

struct Batch_path_entry {
  Batch_path id;
  const char* name;
  // Chains drawn side by side: 1 for one instance after another (scalar),
  // 0 for automatic, which stands for the widest path that runs.
  int lanes;
  Lanes_fills fill;
  // Whether this build runs the path on this processor.
  bool (*runs)() noexcept;
};

// The entry of PATH; automatic gives the widest path that runs here.
// REQUIRES: PATH is one of the values of Batch_path.
const Batch_path_entry& batch_path_entry(Batch_path path) noexcept;

}  // namespace exhibgen::detail

#endif  // EXHIBGEN_LIBRARY_BATCH_PATH_TABLE_H_
