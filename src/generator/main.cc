/*
 * Passes the process's arguments and environment to Run_exhibgen and exits with its status.
 */
#include "generator/run.h"

int main(int argc, char** argv, char** envp) { return Run_exhibgen(argc, argv, envp); }
