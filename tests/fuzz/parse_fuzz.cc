// Fuzz target for exhibgen::parse, the reader of instance texts that come
// from elsewhere.
//
// Input: the text itself. Whatever it holds, parse either throws
// parse_error or returns an instance; any other outcome (a crash, another
// exception, a sanitizer report, a timeout) is a fault. When it returns,
// the text must be the instance's own text up to its line ends: to_text
// of the result equals the input with every bare line feed made a carriage
// return and line feed, and reading that text again gives the same
// instance.
#include <exhibgen/exhibgen.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what, size_t size) {
  std::fprintf(stderr, "%s (input of %zu bytes)\n", what, size);
  std::abort();
}

std::string With_full_line_ends(std::string_view text) {
  std::string result;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) result += '\r';
    result += text[k];
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  exhibgen::Instance instance;
  try {
    instance = exhibgen::parse(text);
  } catch (const exhibgen::parse_error& error) {
    if (error.line() < 1 || error.column() < 1) Fail("a position before the text", size);
    return 0;
  }
  const std::string again = exhibgen::to_text(instance);
  if (again != With_full_line_ends(text)) Fail("the text is not the instance's own", size);
  if (!(exhibgen::parse(again) == instance)) Fail("the instance's text reads differently", size);
  return 0;
}
