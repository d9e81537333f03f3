// The Windows side of platform.h, on the C run-time's low-level I/O calls.
//
// Handles are opened without the binary flag and the standard handles are
// left as the run-time library sets them up, so every handle is in text
// mode: _write turns each line feed into carriage return and line feed and
// counts the bytes it took from the caller, not the bytes it put out.
// The allocator lives in memory.cc.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Read by the MinGW start-up code when it splits the command line: a
// non-zero value expands wildcard patterns such as *.txt in the arguments.
// It sits in the same object file as the calls every run makes, so a link
// against a static library pulls it in and overrides the run-time library's
// default of no expansion.
extern "C" {
int _dowildcard = -1;
}

// The linker places this symbol at the first byte of the loaded image.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// errno of the last failed open, write or close. Kept apart from errno so
// that allocations and other library calls made between the failure and
// the question cannot change the answer.
int last_error = 0;

}  // namespace

void Platform_start() {
  // Nothing to prepare: Windows has no broken-pipe signal, and standard
  // output and standard error keep the text mode the run-time gives them.
}

int32_t Platform_open(const char* name, bool read_write) {
  const int access = read_write ? _O_RDWR : _O_WRONLY;
  const int handle = _open(name, access | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
  if (handle < 0) {
    last_error = errno;
    return -1;
  }
  return handle;
}

int32_t Platform_write(int32_t handle, const char* bytes, int32_t count) {
  const int written = _write(handle, bytes, static_cast<unsigned>(count));
  if (written >= 0) return written;
  last_error = errno;
  switch (last_error) {
    case EINTR:
      return kWrite_interrupted;
    case ENOSPC:
    case EPIPE:
      return kWrite_no_room;
    default:
      return kWrite_failed;
  }
}

bool Platform_close(int32_t handle) {
  if (_close(handle) == 0) return true;
  last_error = errno;
  return false;
}

const char* Platform_error_text() { return std::strerror(last_error); }

namespace {

// True when PATH is a letter, a colon and a backslash, nothing more.
bool Is_drive_root(const char* path, DWORD length) {
  if (length != 3) return false;
  const char letter = static_cast<char>(path[0] | 0x20);
  return letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\';
}

}  // namespace

bool Platform_is_directory(const char* name) {
  if (_access(name, 0) != 0) return false;
  struct _stat info;
  if (_stat(name, &info) == 0) return (info.st_mode & _S_IFDIR) != 0;
  // _stat refuses some names that do denote a directory, such as "C:"
  // (the current directory of drive C, its root when none was set). A name
  // that comes out as a bare drive root is taken as the root it names.
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
  return length < sizeof full && Is_drive_root(full, length);
}

uint64_t Platform_code_offset(const void* address) {
  return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(&__ImageBase);
}

void Platform_exit(int status) { std::exit(status); }
