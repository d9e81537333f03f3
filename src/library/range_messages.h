// The library's messages about ranges, shared with the Python module
// (python/module.cc), which refuses on its own the numbers that no C++ int
// holds, in the same words. A range reads "LOW..HIGH".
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

// The refusals of seed_table, the numbers as given: COUNT seeds for
// instances of up to N_MAX exhibitions from MASTER. The cycle's length is
// 2147483646 states. seed_table_index refuses N_MAX and MASTER in the same
// words, with its own name as WHO.
inline std::string Table_count_negative(std::string_view count) {
  return "exhibgen::seed_table: the count " + std::string(count) + " is negative";
}

inline std::string Table_n_max_outside(std::string_view n_max,
                                       std::string_view who = "exhibgen::seed_table") {
  return std::string(who) + ": the largest number of exhibitions " + std::string(n_max) +
         " is outside " + Range_text(1, max_exhibitions);
}

inline std::string Table_master_outside(std::string_view master,
                                        std::string_view who = "exhibgen::seed_table") {
  return std::string(who) + ": the master seed " + std::string(master) + " is outside " +
         Range_text(1, 2147483646);
}

inline std::string Table_does_not_fit(std::string_view count, std::string_view n_max) {
  return "exhibgen::seed_table: " + std::string(count) + " seeds for n up to " +
         std::string(n_max) + " do not fit in the generator's cycle of 2147483646 states";
}

}  // namespace exhibgen

#endif  // EXHIBGEN_LIBRARY_RANGE_MESSAGES_H_
