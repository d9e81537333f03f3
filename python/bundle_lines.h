// The quick road through the lines of a bundle as the Python package
// writes them:
//   {"name": NAME, "seed": S, "KEY": V, ..., "n": n,
//    "times": [[8, 9], [13, 11]], "travel": [[0, 6, 3], [6, 0, 2], [3, 2, 0]]}
// with ", " and ": " between items, "name" and "seed" when known, any
// number of fields of the set the line was written in (a seed table's, a
// suite's) between the seed and n, and values of one or two digits. Such a
// line is read here straight into an Instance; a line of any other layout,
// or whose values make no instance, is left to the caller, which reads it
// as JSON and words its faults. So that what is taken here reads the same
// either way, a name is taken only when it needs no escape and is a valid
// name (printable ASCII, no '/', not starting with '.', at most 240
// bytes), a seed only within the signed 32-bit range, and a field only
// when its key needs no escape, is none of the line's own keys and holds
// at most 240 bytes and its value is an integer of at most 20 digits, which
// is passed over; at most 64 fields, so that a line taken here is never
// longer than the longest that the caller reads.
//
// Nothing here needs Python: the extension module converts the lines read
// into records, and the tests and the fuzz target read them under the
// sanitizers.
#ifndef EXHIBGEN_PYTHON_BUNDLE_LINES_H_
#define EXHIBGEN_PYTHON_BUNDLE_LINES_H_

#include <exhibgen/exhibgen.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace exhibgen_python {

// One line read: its instance, with the seed the line gives as its seed,
// and its name, a view of the line's bytes (empty for none).
struct Bundle_line {
  exhibgen::Instance instance;
  std::optional<std::int32_t> seed;
  std::string_view name;
};

// LINE, without its line feed (a carriage return at its end is part of the
// line end), as laid out above; nullopt for any other line. No byte beyond
// LINE is looked at.
std::optional<Bundle_line> Read_bundle_line(std::string_view line);

// The lines read by Read_bundle_lines, and the offset where the first line
// not taken begins.
struct Bundle_run {
  std::vector<Bundle_line> lines;
  std::size_t end = 0;
};

// The lines of TEXT that begin at START and before STOP, one after the
// other, each ending at a line feed or at the end of TEXT, while each is
// laid out as above; END is STOP or beyond when every line was taken. Once
// a run is under way, the memory its instances will take is made resident
// at once, where the system can, rather than page by page.
// REQUIRES: START <= STOP <= TEXT.size().
Bundle_run Read_bundle_lines(std::string_view text, std::size_t start, std::size_t stop);

}  // namespace exhibgen_python

#endif  // EXHIBGEN_PYTHON_BUNDLE_LINES_H_
