// POSIX platform: plain system calls on file descriptors.
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

int last_error = 0;

int Load_bias_of_first_object(struct dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first object is the executable
}

}  // namespace

void Platform_start() {
  // A reader that went away shows as the write error EPIPE, as on Windows.
  signal(SIGPIPE, SIG_IGN);
}

int32_t Platform_open(const char* name, bool read_write) {
  const int access = read_write ? O_RDWR : O_WRONLY;
  const int handle = open(name, access | O_CREAT | O_TRUNC, 0666);
  if (handle < 0) last_error = errno;
  return handle;
}

int32_t Platform_write(int32_t handle, const char* bytes, int32_t count) {
  const ssize_t accepted = write(handle, bytes, static_cast<size_t>(count));
  if (accepted >= 0) return static_cast<int32_t>(accepted);
  last_error = errno;
  if (last_error == EINTR) return kWrite_interrupted;
  if (last_error == ENOSPC || last_error == EPIPE) return kWrite_no_room;
  return kWrite_failed;
}

bool Platform_close(int32_t handle) {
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
