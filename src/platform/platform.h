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

// The directory separator that "/" in a file name becomes.
#if defined(_WIN32)
inline constexpr char kDirectory_separator = '\\';
#else
inline constexpr char kDirectory_separator = '/';
#endif

// The most bytes one Platform_write call hands to the operating system at
// once: enough for any write statement of the program and for a report
// line with the longest program name a platform passes (on Linux one
// argument holds at most 131072 bytes with its zero; on Windows the whole
// command line at most 32767 characters) and a message of 2048 bytes.
inline constexpr int32_t kLargest_write = 131072 + 4096;

// Process-wide set-up before anything is written. On POSIX a broken pipe
// and a file that reaches the size limit must come back from
// Platform_write as failures (EPIPE, EFBIG), not as signals.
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

// One write call in text mode: every line feed of BYTES reaches the
// stream as carriage return and line feed, and no other byte is changed.
// Returns the number of BYTES accepted (0..COUNT) or a Write_failure. When
// the stream took the carriage return of a line feed but not the line feed
// itself, that line feed counts as not accepted, and the next call that
// starts with it writes only the line feed: nothing is lost or repeated.
// Up to kLargest_write bytes go out in one call of the operating system.
// REQUIRES: COUNT > 0.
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
