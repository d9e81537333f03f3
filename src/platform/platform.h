// The one door to the operating system. Everything that touches files,
// memory, code addresses or the process's end goes through these calls;
// nothing else in exhibgen includes an operating-system header. Each
// platform has its own implementation (posix.cc, windows.cc), and the unit
// tests link an in-memory one in their place.
#ifndef EXHIBGEN_PLATFORM_PLATFORM_H_
#define EXHIBGEN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

// Standard output and standard error, open from process start.
inline constexpr int32_t kStandard_output = 1;
inline constexpr int32_t kStandard_error = 2;

// The bytes a line end item puts into a write. Windows handles are in text
// mode and turn a line feed into carriage return and line feed themselves;
// elsewhere both bytes are written. On the stream it is 13, 10 everywhere.
#if defined(_WIN32)
inline constexpr char kLine_end[] = "\n";
#else
inline constexpr char kLine_end[] = "\r\n";
#endif
inline constexpr int32_t kLine_end_length = sizeof kLine_end - 1;

// How a file name's separators are read (see Strip_name in text_file.h).
enum Name_syntax { kPosix_names, kWindows_names };
#if defined(_WIN32)
inline constexpr Name_syntax kPlatform_names = kWindows_names;
#else
inline constexpr Name_syntax kPlatform_names = kPosix_names;
#endif

// Process-wide set-up before anything is written. On POSIX a broken pipe
// must come back from Platform_write as a failure, not as a signal.
void Platform_start();

// Creates or truncates NAME with read and write permission for everyone
// (0666 before the umask), opened read-write when READ_WRITE is set and
// write-only otherwise, never in binary mode. Returns the handle, or -1.
int32_t Platform_open(const char* name, bool read_write);

// What Platform_write returns when it accepted nothing.
enum Write_failure : int32_t {
  kWrite_interrupted = -1,  // EINTR: the same bytes may be written again
  kWrite_no_room = -2,      // ENOSPC or EPIPE: counts as nothing accepted
  kWrite_failed = -3,       // any other error; see Platform_error_text
};

// One write call: returns the number of bytes accepted (0..COUNT) or a
// Write_failure. REQUIRES: COUNT > 0.
int32_t Platform_write(int32_t handle, const char* bytes, int32_t count);

// Closes HANDLE; false when the close failed.
bool Platform_close(int32_t handle);

// The operating system's text for the last failed open, write or close.
const char* Platform_error_text();

// True when NAME exists and is a directory (a bare drive root counts).
bool Platform_is_directory(const char* name);

// The platform's allocator: null when a request is refused.
void* Platform_allocate(size_t size);
void Platform_free(void* memory);

// ADDRESS, a code address of this executable, as an offset that is the
// same on every run of the same binary wherever it is loaded: on Linux the
// address that addr2line takes for the executable, on Windows the address
// relative to the image base.
uint64_t Platform_code_offset(const void* address);

// Ends the process with STATUS through the platform's ordinary exit.
[[noreturn]] void Platform_exit(int status);

#endif  // EXHIBGEN_PLATFORM_PLATFORM_H_
