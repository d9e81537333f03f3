// Fuzz target for the quick road through a bundle's lines
// (python/bundle_lines.h), which reads lines that come from elsewhere.
//
// Input: the text, read as one line and as a run of lines. Whatever it
// holds, nothing beyond it may be read (the sanitizers see to that), and a
// line taken must hold what was read from it: its instance laid out as the
// package writes one ends the line, after the name and the seed taken. Any
// other outcome (a crash, an exception, a sanitizer report, a timeout) is a
// fault. Reading the text as a run takes the lines that reading them one
// by one takes, and ends where the first one not taken begins.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "bundle_lines.h"

namespace {

[[noreturn]] void Fail(const char* what, size_t size) {
  std::fprintf(stderr, "%s (input of %zu bytes)\n", what, size);
  std::abort();
}

std::string Matrix_text(std::span<const std::int32_t> values, size_t size) {
  std::string text = "[";
  for (size_t i = 0; i < size; ++i) {
    text += i > 0 ? ", [" : "[";
    for (size_t j = 0; j < size; ++j) {
      text += (j > 0 ? ", " : "") + std::to_string(values[i * size + j]);
    }
    text += "]";
  }
  return text + "]";
}

// Whether LINE holds what was read from it as READ.
bool Holds(std::string_view line, const exhibgen_python::Bundle_line& read) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto n = static_cast<size_t>(read.instance.n());
  const std::string tail = "\"n\": " + std::to_string(n) +
                           ", \"times\": " + Matrix_text(read.instance.time_matrix(), n) +
                           ", \"travel\": " + Matrix_text(read.instance.travel_matrix(), n + 1) +
                           "}";
  std::string head = "{";
  if (!read.name.empty()) head += "\"name\": \"" + std::string(read.name) + "\", ";
  if (read.seed) head += "\"seed\": " + std::to_string(*read.seed) + ", ";
  return read.instance.seed() == read.seed && line.starts_with(head) && line.ends_with(tail) &&
         line.size() >= head.size() + tail.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = exhibgen_python::Read_bundle_line(text);
  if (line && !Holds(text, *line)) Fail("a line taken does not hold what was read", size);
  const auto run = exhibgen_python::Read_bundle_lines(text, 0, size);
  size_t at = 0;
  for (const auto& taken : run.lines) {
    const size_t feed = text.find('\n', at);
    const size_t end = feed == std::string_view::npos ? size : feed;
    const auto again = exhibgen_python::Read_bundle_line(text.substr(at, end - at));
    if (!again || !(again->instance == taken.instance) || again->seed != taken.seed ||
        again->name != taken.name) {
      Fail("a run takes a line that alone is not taken", size);
    }
    at = end == size ? end : end + 1;
  }
  if (run.end != at) Fail("a run ends elsewhere than after its last line", size);
  if (at < size) {
    const size_t feed = text.find('\n', at);
    if (exhibgen_python::Read_bundle_line(
            text.substr(at, (feed == std::string_view::npos ? size : feed) - at))) {
      Fail("a run stops before a line that alone is taken", size);
    }
  }
  return 0;
}
