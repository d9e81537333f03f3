// Which seeds draw a given instance: the generator run backwards.
//
// A seed fixes the first state t1 = Unif's first step from it, and t1 alone
// fixes every draw: draw i (from 0) is taken on the state t(i+1), and from
// t1 on each state is 16807 times the one before modulo M = 2^31 - 1 (the
// state -1 excepted, which steps to 2147464004). So the search runs over
// first states, not seeds, and in three stages:
//
//   1. A draw k from a range of w values (w = 7 or 9) holds exactly when
//      the state lies in one interval, ceil(k M / w) .. ceil((k + 1) M / w)
//      - 1 (Unif draws the largest k with k M <= t w). The first draw puts
//      t1 in one interval, a seventh of the cycle.
//   2. The second puts t2 = 16807 t1 - j M in an interval for the j with
//      j M <= 16807 t1 < (j + 1) M. For each of the about 2400 values of j
//      that t1's interval allows, that is an interval of t1 again, about
//      18000 states long: a 49th of the cycle is left, in runs.
//   3. Along a run, the next states are stepped and compared with their
//      intervals, and a state that draws them all is a first state of the
//      instance. One state in seven or nine goes on from each draw.
//
// A first state maps back to its seeds in closed form. Every seed x steps
// to a state congruent to 16807 x - d modulo M, where d depends on x alone:
// 0 for x >= 0 and for the negative multiples of 127773, 2836 for the other
// negative seeds, or 2838 when Unif's difference wraps for them (below). So
// the seeds that step to t lie among the 32-bit integers congruent to
// (t + d) / 16807 modulo M, for the three values of d: at most nine
// candidates, each stepped forward and kept when it reaches t. This is
// where the first step is not one-to-one: -1 and -2147483648 step to the
// same state, and so do 0, 2147483647 and -1479741067.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "exhibgen/exhibgen.h"
#include "core/instance_format.h"
#include "core/unif.h"
#include "library/instance_cells.h"

namespace exhibgen {

namespace {

constexpr int64_t kMultiplier = 16807;
// 16807 * 1407677000 = 1 (mod 2^31 - 1).
constexpr int64_t kInverse = 1407677000;
// What a seed's first step takes off 16807 times the seed, modulo M (see
// For_each_seed_stepping_to).
constexpr int64_t kShifts[] = {0, 2836, 2838};
// The largest state that a negative multiple of 127773 or a wrapped
// difference reaches. To every state above it one seed >= 0 and one
// negative seed step, and to the state of -1 a third, -2147483648.
constexpr int32_t kLast_uncommon_state = 2836 * 16807;  // 47664652
constexpr int32_t kState_of_minus_one = 2147464004;
constexpr int64_t kSeeds = int64_t{1} << 32;

int64_t Ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }  // REQUIRES: a >= 0, b > 0

// The state after Unif's first step from SEED.
int32_t First_state(int32_t seed) {
  Unif(seed, 0, 0);
  return seed;
}

// The draws of an instance in the order Unif makes them, each with its
// range, as For_each_draw (core/instance_format.h) lists them.
class Draws {
 public:
  explicit Draws(const Instance& instance) {
    const auto size = static_cast<size_t>(instance.n());
    draws_.reserve(size * size + size * (size + 1) / 2);
    const Matrix_cells<const int32_t> cells{instance.time_matrix().data(),
                                            instance.travel_matrix().data(), size};
    For_each_draw(instance.n(), [&](const Drawn_cell& cell) {
      const int32_t value = cell.time ? cells.t(cell.i, cell.j) : cells.s(cell.i, cell.j);
      draws_.push_back({value, cell.low(), cell.high()});
    });
  }

  int32_t low(size_t i) const { return draws_[i].low; }
  int32_t high(size_t i) const { return draws_[i].high; }
  int32_t value(size_t i) const { return draws_[i].value; }

  // Whether Unif on STATE, stepped once per draw, makes draws FROM.. on.
  bool Made_from(int32_t state, size_t from) const {
    for (size_t i = from; i < draws_.size(); ++i) {
      if (Unif(state, draws_[i].low, draws_[i].high) != draws_[i].value) return false;
    }
    return true;
  }

 private:
  struct Draw {
    int32_t value;
    int32_t low;
    int32_t high;
  };
  std::vector<Draw> draws_;
};

// The states 0..M-1 on which draw I of DRAWS is made.
struct State_range {
  int64_t low;
  int64_t high;

  bool Holds(int64_t state) const {
    return static_cast<uint64_t>(state - low) <= static_cast<uint64_t>(high - low);
  }
};

State_range States_drawing(const Draws& draws, size_t i) {
  const int64_t width = int64_t{draws.high(i)} - draws.low(i) + 1;
  const int64_t k = int64_t{draws.value(i)} - draws.low(i);
  return {Ceil_div(k * kModulus, width), Ceil_div((k + 1) * kModulus, width) - 1};
}

// Calls RUN(low, high, j) for each run of first states t1 = low..high,
// increasing, that make the first two draws, j being the multiple of M
// that 16807 t1 exceeds: the second state is 16807 t1 - j M. The state -1
// is left to the caller. REQUIRES: at least two draws.
template <class Run>
void For_each_run(const Draws& draws, Run&& run) {
  const State_range first = States_drawing(draws, 0);
  const State_range second = States_drawing(draws, 1);
  const int64_t last_j = first.high * kMultiplier / kModulus;
  for (int64_t j = first.low * kMultiplier / kModulus; j <= last_j; ++j) {
    const int64_t low = std::max(first.low, Ceil_div(j * kModulus + second.low, kMultiplier));
    const int64_t high = std::min(first.high, (j * kModulus + second.high) / kMultiplier);
    if (low <= high) run(low, high, j);
  }
}

// Whether the first state -1, which only -739934420 reaches, makes DRAWS.
bool Minus_one_makes(const Draws& draws) {
  return draws.value(0) == draws.low(0) && draws.Made_from(-1, 1);
}

// Calls FOUND(x) for every seed x whose first step gives STATE (-1..M-1).
//
// Unif's first step from x is 16807 x mod M for x >= 0. For x < 0 it
// computes 16807 r - 2836 q with q = x / 127773 truncated toward zero and
// r = x mod 127773 non-negative. With -x = 127773 Q + R (0 <= R < 127773),
// R = 0 gives 16807 x mod M again, the state 2836 Q. R > 0 gives r =
// 127773 - R and q = -Q, and the difference 16807 r + 2836 Q is 16807 x -
// 2836 modulo M, a number from 16807 to 2195128656; above 2^31 - 1 it
// wraps modulo 2^32 and then gains M, which takes 2 more off modulo M:
// 16807 x - 2838, the state difference - 2^31 - 1 in -1..47645007.
template <class Found>
void For_each_seed_stepping_to(int32_t state, Found&& found) {
  for (const int64_t shift : kShifts) {
    const int64_t residue = (state + shift + kModulus) % kModulus * kInverse % kModulus;
    for (int64_t x = residue - 2 * kModulus; x <= std::numeric_limits<int32_t>::max();
         x += kModulus) {
      if (x >= std::numeric_limits<int32_t>::min() &&
          First_state(static_cast<int32_t>(x)) == state) {
        found(static_cast<int32_t>(x));
      }
    }
  }
}

int64_t Count_seeds_stepping_to(int32_t state) {
  int64_t count = 0;
  For_each_seed_stepping_to(state, [&count](int32_t) { ++count; });
  return count;
}

// The first states that make DRAWS, increasing. REQUIRES: at least three
// draws.
std::vector<int32_t> First_states(const Draws& draws) {
  std::vector<int32_t> states;
  if (Minus_one_makes(draws)) states.push_back(-1);
  const State_range third = States_drawing(draws, 2);
  For_each_run(draws, [&](int64_t low, int64_t high, int64_t j) {
    int64_t second = low * kMultiplier - j * kModulus;
    for (int64_t first = low; first <= high; ++first, second += kMultiplier) {
      auto state = static_cast<int32_t>(second);
      Unif(state, 0, 0);
      if (third.Holds(state) && draws.Made_from(state, 3)) {
        states.push_back(static_cast<int32_t>(first));
      }
    }
  });
  return states;
}

// How many seeds make the two draws of an instance of one exhibition:
// state by state up to kLast_uncommon_state, and above it two seeds for
// each state of a run, three for the state of -1.
uint64_t Count_seeds_of_two_draws(const Draws& draws) {
  int64_t count = Minus_one_makes(draws) ? Count_seeds_stepping_to(-1) : 0;
  For_each_run(draws, [&count](int64_t low, int64_t high, int64_t) {
    for (int64_t state = low; state <= std::min<int64_t>(high, kLast_uncommon_state); ++state) {
      count += Count_seeds_stepping_to(static_cast<int32_t>(state));
    }
    const int64_t common_low = std::max<int64_t>(low, kLast_uncommon_state + 1);
    if (common_low <= high) {
      count += 2 * (high - common_low + 1);
      if (common_low <= kState_of_minus_one && kState_of_minus_one <= high) ++count;
    }
  });
  return static_cast<uint64_t>(count);
}

// The smallest LIMIT seeds that make DRAWS, by trying seeds in increasing
// order; for instances that so many seeds make that few are tried for each
// one found.
std::vector<int32_t> Smallest_seeds(const Draws& draws, size_t limit) {
  std::vector<int32_t> seeds;
  for (int64_t seed = std::numeric_limits<int32_t>::min();
       seeds.size() < limit && seed <= std::numeric_limits<int32_t>::max(); ++seed) {
    if (draws.Made_from(static_cast<int32_t>(seed), 0)) seeds.push_back(static_cast<int32_t>(seed));
  }
  return seeds;
}

}  // namespace

found_seeds find_seeds(const Instance& instance, std::size_t limit) {
  found_seeds found;
  if (instance.n() == 0) {
    found.count = kSeeds;
    const auto listed = static_cast<int64_t>(std::min<uint64_t>(limit, kSeeds));
    found.seeds.reserve(static_cast<size_t>(listed));
    for (int64_t i = 0; i < listed; ++i) {
      found.seeds.push_back(static_cast<int32_t>(std::numeric_limits<int32_t>::min() + i));
    }
    return found;
  }
  const Draws draws(instance);
  if (instance.n() == 1) {
    found.count = Count_seeds_of_two_draws(draws);
    found.seeds =
        Smallest_seeds(draws, static_cast<size_t>(std::min<uint64_t>(limit, found.count)));
    return found;
  }
  for (const int32_t state : First_states(draws)) {
    For_each_seed_stepping_to(state, [&found](int32_t seed) { found.seeds.push_back(seed); });
  }
  std::sort(found.seeds.begin(), found.seeds.end());
  found.count = found.seeds.size();
  if (found.seeds.size() > limit) found.seeds.resize(limit);
  return found;
}

}  // namespace exhibgen
