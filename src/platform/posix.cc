// POSIX platform: plain system calls on file descriptors, with the text
// mode of platform.h done here, since POSIX handles have none.
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/text_mode.h"

namespace {

int last_error = 0;

// The expansion of the bytes of one write call; every line feed may double.
char expanded[2 * kLargest_write];

// The handle whose last write stopped between the carriage return and the
// line feed of a line end, or -1.
int32_t handle_with_return_out = -1;

int Load_bias_of_first_object(struct dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first object is the executable
}

}  // namespace

void Platform_start() {
  // A reader that went away shows as the write error EPIPE, as on Windows,
  // and a file that reaches the size limit as EFBIG.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

int32_t Platform_open(const char* name, bool read_write) {
  const int access = read_write ? O_RDWR : O_WRONLY;
  const int handle = open(name, access | O_CREAT | O_TRUNC, 0666);
  if (handle < 0) last_error = errno;
  return handle;
}

int32_t Platform_write(int32_t handle, const char* bytes, int32_t count) {
  const bool return_out = handle == handle_with_return_out && bytes[0] == '\n';
  handle_with_return_out = -1;
  if (count > kLargest_write) count = kLargest_write;
  int32_t made = 0;
  const int32_t taken = Expand_line_feeds(bytes, count, return_out, expanded,
                                          static_cast<int32_t>(sizeof expanded), made);
  const ssize_t accepted = write(handle, expanded, static_cast<size_t>(made));
  if (accepted < 0) {
    if (return_out) handle_with_return_out = handle;
    last_error = errno;
    if (last_error == EINTR) return kWrite_interrupted;
    if (last_error == ENOSPC || last_error == EPIPE) return kWrite_no_room;
    return kWrite_failed;
  }
  const Text_mode_progress progress = Text_mode_written(bytes, taken, return_out, accepted);
  if (progress.return_out) handle_with_return_out = handle;
  return progress.written;
}

bool Platform_close(int32_t handle) {
  if (handle == handle_with_return_out) handle_with_return_out = -1;
  if (close(handle) == 0) return true;
  last_error = errno;
  return false;
}

const char* Platform_error_text() { return strerror(last_error); }

bool Platform_is_directory(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

uint64_t Platform_code_offset(const void* address) {
  // The executable's load bias: 0 for a fixed-address executable, the
  // random base of a position-independent one.
  static uintptr_t bias = 0;
  static bool known = false;
  if (!known) {
    dl_iterate_phdr(Load_bias_of_first_object, &bias);
    known = true;
  }
  return reinterpret_cast<uintptr_t>(address) - bias;
}

void Platform_exit(int status) { std::exit(status); }
