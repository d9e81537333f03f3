// The library's messages about ranges, shared with the Python module
// (python/module.cc), which checks the number of exhibitions before it
// reaches the library. A range reads "LOW..HIGH".
#ifndef EXHIBGEN_LIBRARY_RANGE_MESSAGES_H_
#define EXHIBGEN_LIBRARY_RANGE_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "exhibgen/exhibgen.h"

namespace exhibgen {

// "LOW..HIGH", such as "8..14".
inline std::string Range_text(std::int32_t low, std::int32_t high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

// "WHO: the number of exhibitions N is outside 0..2000", N as given. A
// number too long to show is described instead: with DESCRIBED, N is a
// phrase such as "an integer of 16610 bits", set off by commas.
inline std::string Count_outside_message(std::string_view who, std::string_view n,
                                         bool described = false) {
  std::string message(who);
  message += described ? ": the number of exhibitions, " : ": the number of exhibitions ";
  message += n;
  message += described ? ", is outside " : " is outside ";
  message += Range_text(0, max_exhibitions);
  return message;
}

}  // namespace exhibgen

#endif  // EXHIBGEN_LIBRARY_RANGE_MESSAGES_H_
