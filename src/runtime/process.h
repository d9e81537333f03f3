// The life of the process: start-up of the run-time support, the at-exit
// list and the normal end.
#ifndef EXHIBGEN_RUNTIME_PROCESS_H_
#define EXHIBGEN_RUNTIME_PROCESS_H_

#include <cstdint>

// Starts the run-time support: its components (standard output among
// them), then the argument vector, then a copy of the environment.
void Initialise_runtime(int32_t count, char** vector, char** environment);

// Puts PROCEDURE at the head of the at-exit list: procedures run last
// registered first, each once, at either end of the run.
void Register_finaliser(void (*procedure)());

// Runs the at-exit list until it is empty. A procedure registered while
// the list runs becomes the head and runs next.
void Run_exit_list();

// The normal end: the at-exit list, then every text file still open.
// Writes nothing.
void Finalise_program();

#endif  // EXHIBGEN_RUNTIME_PROCESS_H_
