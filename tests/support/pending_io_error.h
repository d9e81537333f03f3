// Tests that make I/O fail start and end without a pending I/O error.
#ifndef EXHIBGEN_TESTS_SUPPORT_PENDING_IO_ERROR_H_
#define EXHIBGEN_TESTS_SUPPORT_PENDING_IO_ERROR_H_

#include "runtime/io_error.h"
#include "runtime/memory_request.h"

// Clears the pending I/O error, freeing its description.
inline void Clear_pending_io_error() {
  Release_memory(Pending_io_error.description);
  Pending_io_error = {kNo_io_error, nullptr, nullptr};
}

#endif  // EXHIBGEN_TESTS_SUPPORT_PENDING_IO_ERROR_H_
