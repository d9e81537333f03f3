// The pending I/O error: the first failed I/O operation of the run.
//
// I/O failures are never reported: the first one is kept here, after which
// every write statement, binding and opening does nothing (closing still
// closes). Nothing reads it, so a run with a failed file ends normally.
#ifndef EXHIBGEN_RUNTIME_IO_ERROR_H_
#define EXHIBGEN_RUNTIME_IO_ERROR_H_

#include <cstdint>

// The numbers of the I/O failures. No text of theirs is ever shown, so the
// catalogue of run-time errors has none.
enum Io_error_number : int32_t {
  kNo_io_error = 0,
  kCannot_open_directory = 401,
  kError_while_closing = 418,
  kCannot_open_for_writing = 443,
  kNot_open_for_writing = 450,
  kError_when_writing = 466,
  kCannot_write_all_data = 467,
};

struct Io_error {
  int32_t number;       // 0 for none
  char* description;    // "Output", "file `NAME'", or NAME for 401
  const char* os_text;  // the operating system's text, or null
};
extern Io_error Pending_io_error;

inline bool Io_error_pending() { return Pending_io_error.number != kNo_io_error; }

// Sets the pending I/O error to NUMBER for the file described by INTERNAL_NAME
// and EXTERNAL_NAME (null when it has none), with OS_TEXT (may be null).
// The description is kept in memory requested as bookkeeping.
void Record_io_error(int32_t number, const char* internal_name, const char* external_name,
                     const char* os_text);

#endif  // EXHIBGEN_RUNTIME_IO_ERROR_H_
