#include "bundle_lines.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace exhibgen_python {

namespace {

// The keys of a line that say what its instance is: a field of the set may
// be none of them, as JSON takes the last of a key given twice.
constexpr std::string_view kLine_keys[] = {"name", "seed", "n", "times", "travel"};
// The most fields and the longest key a line read here holds.
constexpr int kMost_fields = 64;
constexpr std::size_t kLongest_key = 240;

// Reads a line from its start, each step taking what the layout puts next
// or refusing; no byte beyond the line is read.
class Reader {
 public:
  explicit Reader(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  // Takes TEXT when the line continues with it.
  bool Take(std::string_view text) {
    if (Rest() < text.size() || std::memcmp(at_, text.data(), text.size()) != 0) return false;
    at_ += text.size();
    return true;
  }

  // A decimal integer without sign or leading zero, of at most DIGITS
  // digits.
  bool Unsigned_integer(int digits, long long& value) {
    if (!Digit()) return false;
    value = *at_++ - '0';
    if (value == 0) return !Digit();
    for (int taken = 1; Digit(); ++taken) {
      if (taken == digits) return false;
      value = value * 10 + (*at_++ - '0');
    }
    return true;
  }

  // A JSON integer of at most 20 digits, which is passed over.
  bool Integer() {
    Take("-");
    if (!Digit()) return false;
    if (*at_++ == '0') return !Digit();
    for (int taken = 1; Digit(); ++taken) {
      if (taken == 20) return false;
      ++at_;
    }
    return true;
  }

  // The text of a string that needs no escape, up to its closing quote,
  // which is taken: printable ASCII but the quote and the backslash.
  bool Plain_string(std::string_view& text) {
    const char* const first = at_;
    while (at_ != end_ && *at_ != '"') {
      const auto c = static_cast<unsigned char>(*at_);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++at_;
    }
    text = std::string_view(first, static_cast<std::size_t>(at_ - first));
    return Take("\"");
  }

  // A SIZE by SIZE matrix laid out as json.dumps writes one, into VALUES.
  bool Matrix(std::size_t size, std::int32_t* values) {
    if (!Take("[")) return false;
    for (std::size_t i = 0; i < size; ++i) {
      if ((i > 0 && !Take(", ")) || !Take("[")) return false;
      // A row of SIZE values takes at most 4 * SIZE - 1 bytes with the byte
      // after its last value: when they are there, its values are read
      // without a bound checked at each byte.
      const bool read =
          size > 0 && Rest() >= 4 * size ? Row(size, values) : Row_checked(size, values);
      if (!read || !Take("]")) return false;
      values += size;
    }
    return Take("]");
  }

  // The end of the line, after a CR or none.
  bool Line_end() {
    if (at_ != end_ && *at_ == '\r') ++at_;
    return at_ == end_;
  }

  std::size_t Rest() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  bool Digit() const { return at_ != end_ && *at_ >= '0' && *at_ <= '9'; }

  // The SIZE values of a row, one or two digits each, ", " between them.
  // REQUIRES: at least 4 * SIZE - 1 bytes are left, which the longest row
  // takes with the byte after it; so no byte beyond the line is read.
  bool Row(std::size_t size, std::int32_t* values) {
    const char* at = at_;
    for (std::size_t j = 0; j < size; ++j) {
      if (j > 0) {
        if (at[0] != ',' || at[1] != ' ') return false;
        at += 2;
      }
      const unsigned first = static_cast<unsigned char>(at[0]) - unsigned{'0'};
      const unsigned second = static_cast<unsigned char>(at[1]) - unsigned{'0'};
      if (first > 9) return false;
      if (second > 9) {
        values[j] = static_cast<std::int32_t>(first);
        at += 1;
      } else {
        if (first == 0 || static_cast<unsigned char>(at[2]) - unsigned{'0'} <= 9) return false;
        values[j] = static_cast<std::int32_t>(first * 10 + second);
        at += 2;
      }
    }
    at_ = at;
    return true;
  }

  // The same, with the end of the line checked at each byte.
  bool Row_checked(std::size_t size, std::int32_t* values) {
    for (std::size_t j = 0; j < size; ++j) {
      if (j > 0 && !Take(", ")) return false;
      if (!Digit()) return false;
      std::int32_t value = *at_++ - '0';
      if (Digit()) {
        if (value == 0) return false;
        value = value * 10 + (*at_++ - '0');
        if (Digit()) return false;
      }
      values[j] = value;
    }
    return true;
  }

  const char* at_;
  const char* end_;
};

// Makes resident at once the memory that the next BYTES of allocations
// will take from the top of the heap. Each page first written costs a
// fault, which some virtual machines make slow, and the instances of a
// block are written into new memory page by page; one madvise call makes
// the pages resident without a fault each. The allocator is asked for the
// memory and given it back at once, so that what follows finds it there:
// a guess, which costs a few system calls where it misses.
void Make_resident(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // First a larger block, that the allocator maps on its own and unmaps
  // when it comes back, after which it takes blocks of this size from the
  // heap rather than mapping them.
  std::free(std::malloc(bytes + (std::size_t{1} << 16)));
  void* const memory = std::malloc(bytes);
  if (memory == nullptr) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + bytes) / page * page;
  if (first < last) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
  std::free(memory);
#else
  (void)bytes;
#endif
}

bool Is_line_key(std::string_view key) {
  for (const std::string_view own : kLine_keys) {
    if (key == own) return true;
  }
  return false;
}

}  // namespace

std::optional<Bundle_line> Read_bundle_line(std::string_view text) {
  Reader reader(text);
  Bundle_line line;
  long long value = 0;
  if (!reader.Take("{")) return std::nullopt;
  if (reader.Take("\"name\": \"")) {
    if (!reader.Plain_string(line.name) || line.name.empty() || line.name.size() > 240 ||
        line.name.front() == '.' || line.name.find('/') != std::string_view::npos ||
        !reader.Take(", ")) {
      return std::nullopt;
    }
  }
  if (reader.Take("\"seed\": ")) {
    const bool negative = reader.Take("-");
    if (!reader.Unsigned_integer(10, value) || (negative && value == 0) ||
        value > (negative ? 2147483648LL : 2147483647LL) || !reader.Take(", ")) {
      return std::nullopt;
    }
    line.seed = static_cast<std::int32_t>(negative ? -value : value);
  }
  // The fields of a set, which a reader passes over.
  for (int fields = 0; !reader.Take("\"n\": "); ++fields) {
    std::string_view key;
    if (fields == kMost_fields || !reader.Take("\"") || !reader.Plain_string(key) ||
        key.size() > kLongest_key || Is_line_key(key) || !reader.Take(": ") || !reader.Integer() ||
        !reader.Take(", ")) {
      return std::nullopt;
    }
  }
  if (!reader.Unsigned_integer(4, value) || value > exhibgen::max_exhibitions ||
      !reader.Take(", \"times\": ")) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(value);
  // Each value takes at least three bytes with its separator: a line too
  // short for its n costs no memory for the matrices.
  if (reader.Rest() < 3 * (size * size + (size + 1) * (size + 1))) return std::nullopt;
  std::vector<std::int32_t> times(size * size);
  std::vector<std::int32_t> travel((size + 1) * (size + 1));
  if (!reader.Matrix(size, times.data()) || !reader.Take(", \"travel\": ") ||
      !reader.Matrix(size + 1, travel.data()) || !reader.Take("}") || !reader.Line_end()) {
    return std::nullopt;
  }
  try {
    line.instance =
        exhibgen::Instance(static_cast<int>(size), std::move(times), std::move(travel), line.seed);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  return line;
}

Bundle_run Read_bundle_lines(std::string_view text, std::size_t start, std::size_t stop) {
  Bundle_run run;
  std::size_t at = start;
  while (at < stop) {
    // Once a run of lines is under way, the memory of the rest: each value
    // takes at least three bytes of text and four of memory.
    if (run.lines.size() == 16) Make_resident((stop - at) / 3 * 4);
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    auto line = Read_bundle_line(text.substr(at, end - at));
    if (!line) break;
    run.lines.push_back(std::move(*line));
    at = end == text.size() ? end : end + 1;
  }
  run.end = at;
  return run;
}

}  // namespace exhibgen_python
