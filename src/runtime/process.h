// The life of the process: start-up of the run-time support and the
// normal end.
#ifndef EXHIBGEN_RUNTIME_PROCESS_H_
#define EXHIBGEN_RUNTIME_PROCESS_H_

#include <cstdint>

// Starts the run-time support: its components (standard output among
// them), then the argument vector, then a copy of the environment.
void Initialise_runtime(int32_t count, char** vector, char** environment);

// The normal end: runs the at-exit list, which also releases every text
// file still open (runtime/text_file.h). Writes nothing.
void Finalise_program();

#endif  // EXHIBGEN_RUNTIME_PROCESS_H_
