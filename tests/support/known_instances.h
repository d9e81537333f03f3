// Instances whose text is known byte for byte, shared by the unit, library
// and end-to-end tests. The Python tests read the same table
// (python/tests/known_instances.py), so its entries stay plain literals:
// integers, INT32_MIN and strings without escapes, and no comment inside.
#ifndef EXHIBGEN_TESTS_SUPPORT_KNOWN_INSTANCES_H_
#define EXHIBGEN_TESTS_SUPPORT_KNOWN_INSTANCES_H_

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// LINES, each followed by the line end 13, 10.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

struct Known_instance {
  int32_t seed;
  int32_t n;
  int32_t final_seed;              // the generator's state after the draws
  std::vector<std::string> lines;  // of the file, each ended there by 13, 10

  std::string text() const { return Lines(lines); }
};

inline void PrintTo(const Known_instance& known, std::ostream* out) {
  *out << "seed " << known.seed << " n " << known.n;
}

// Seed 1 shows the layout for N = 0 to 3; seed 0 is the fixed point, whose
// every draw is the lower bound; an N below 1 draws nothing and writes one
// line, the same for every seed.
inline const std::vector<Known_instance> kKnown_instances = {
    {1, 0, 1, {"0 0"}},
    {1, 1, 282475249, {"1 1", "8 ", "3 3", "0  "}},
    {1, 2, 101027544, {"2 2", "8 8 ", "13 11 ", "6 6", "3 3", "0 2  ", "2 0  "}},
    {1,
     3,
     114807987,
     {"3 3", "8 8 13 ", "11 11 9 ", "8 12 12 ", "10 10", "5 5", "6 6", "0 9 2  ", "9 0 2  ",
      "2 2 0  "}},
    {12345,
     3,
     2112876142,
     {"3 3", "8 13 14 ", "8 8 8 ", "13 12 14 ", "9 9", "4 4", "3 3", "0 4 9  ", "4 0 10  ",
      "9 10 0  "}},
    {0, 2, 0, {"2 2", "8 8 ", "8 8 ", "2 2", "2 2", "0 2  ", "2 0  "}},
    {1, -3, 1, {"-3 -3"}},
    {1, INT32_MIN, 1, {"-2147483648 -2147483648"}},
};

// The known instances that the library can make: N from 0 on.
inline std::vector<Known_instance> Known_instances_from_zero() {
  std::vector<Known_instance> known;
  for (const Known_instance& instance : kKnown_instances) {
    if (instance.n >= 0) known.push_back(instance);
  }
  return known;
}

// The text of the known instance of SEED and N.
inline std::string Known_text(int32_t seed, int32_t n) {
  for (const Known_instance& known : kKnown_instances) {
    if (known.seed == seed && known.n == n) return known.text();
  }
  throw std::logic_error("no known instance of seed " + std::to_string(seed) + " and n " +
                         std::to_string(n));
}

#endif  // EXHIBGEN_TESTS_SUPPORT_KNOWN_INSTANCES_H_
