#include "runtime/io_error.h"

#include <cstring>

#include "runtime/memory_request.h"

Io_error Pending_io_error;

namespace {

// The operating system's text of the failure being recorded; it outlives
// the platform's own buffer.
char os_text_copy[256];

}  // namespace

void Record_io_error(int32_t number, const char* internal_name, const char* external_name,
                     const char* os_text) {
  if (os_text != nullptr) {
    std::strncpy(os_text_copy, os_text, sizeof os_text_copy - 1);
    os_text = os_text_copy;
  }
  // A file is described by its internal name while it has no external
  // one, else as "file `NAME'"; a directory that cannot be opened by the
  // name alone.
  const char* prefix = "";
  const char* middle = internal_name;
  const char* suffix = "";
  if (number == kCannot_open_directory) {
    middle = external_name;
  } else if (external_name != nullptr) {
    prefix = "file `";
    middle = external_name;
    suffix = "'";
  }
  const size_t sizes[3] = {std::strlen(prefix), std::strlen(middle), std::strlen(suffix)};
  auto* description =
      static_cast<char*>(Request_bookkeeping_memory(sizes[0] + sizes[1] + sizes[2] + 1));
  char* end = description;
  end = static_cast<char*>(std::memcpy(end, prefix, sizes[0])) + sizes[0];
  end = static_cast<char*>(std::memcpy(end, middle, sizes[1])) + sizes[1];
  end = static_cast<char*>(std::memcpy(end, suffix, sizes[2])) + sizes[2];
  *end = '\0';
  Pending_io_error = {number, description, os_text};
}
