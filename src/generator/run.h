// The program: reads FILE SEED N from the command line, echoes them,
// and writes one instance to FILE (standard output for "" or "-").
#ifndef EXHIBGEN_GENERATOR_RUN_H_
#define EXHIBGEN_GENERATOR_RUN_H_

#include <cstdint>

// Exit statuses besides 0 and the run-time error's 42.
inline constexpr int kStatus_too_many_exhibitions = 2;

// The entry point's whole work; returns the exit status of a run that
// reaches its end.
int Run_exhibgen(int32_t count, char** vector, char** environment);

#endif  // EXHIBGEN_GENERATOR_RUN_H_
