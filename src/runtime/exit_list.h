// The at-exit list: clean-up procedures, run last registered first, each
// once, at either end of the run (the normal end, runtime/process.h, and
// the abnormal end, runtime/runtime_error.h).
//
// The list and run-time errors need each other, and that is the one circle
// in the run-time support: an entry is obtained by a memory request, whose
// refusal is a run-time error, and the abnormal end of a run-time error
// runs this list.
#ifndef EXHIBGEN_RUNTIME_EXIT_LIST_H_
#define EXHIBGEN_RUNTIME_EXIT_LIST_H_

// Puts PROCEDURE at the head of the list; its entry is one memory request
// (bookkeeping).
void Register_finaliser(void (*procedure)());

// Runs the list until it is empty. Each entry is freed when its procedure
// is taken for running, so a procedure that ends the run leaves the rest
// of the list to be run once; a procedure registered while the list runs
// becomes the head and runs next.
void Run_exit_list();

#endif  // EXHIBGEN_RUNTIME_EXIT_LIST_H_
