/*
 * Repeats the at-exit list checks and adds death tests. Raising a runtime error runs the at-exit
 * list and then ends the process with status 42, whatever the error number. A memory request that
 * cannot be met ends the same way.
 */
#include "runtime/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/runtime_error.h"

namespace {

std::string ran;

void Procedure_a() { ran += 'a'; }
void Procedure_b() { ran += 'b'; }
void Procedure_c() { ran += 'c'; }
void Procedure_registering_c() {
  ran += 'r';
  Register_finaliser(Procedure_c);
}

class Exit_list : public ::testing::Test {
 protected:
  // The fixture empties the list first, so entries left by earlier tests cannot add letters.
  void SetUp() override {
    Run_exit_list();  // whatever earlier tests left on it
    ran.clear();
  }
};

TEST_F(Exit_list, RunsLastRegisteredFirstAndEachOnce) {
  Register_finaliser(Procedure_a);
  Register_finaliser(Procedure_b);
  Register_finaliser(Procedure_c);
  Run_exit_list();
  EXPECT_EQ(ran, "cba");
  Run_exit_list();
  EXPECT_EQ(ran, "cba");
}

TEST_F(Exit_list, SameProcedureRegisteredTwiceRunsTwice) {
  Register_finaliser(Procedure_a);
  Register_finaliser(Procedure_b);
  Register_finaliser(Procedure_a);
  Run_exit_list();
  EXPECT_EQ(ran, "aba");
}

TEST_F(Exit_list, ProcedureRegisteredWhileTheListRunsRunsNext) {
  Register_finaliser(Procedure_a);
  Register_finaliser(Procedure_registering_c);
  Register_finaliser(Procedure_b);
  Run_exit_list();
  // b runs, r registers c, c runs next, and a ends the run.
  EXPECT_EQ(ran, "brca");
}

// The report line's bytes are checked on the real program; here only the
// exit status and that the at-exit list runs first.
void Announce() { std::fputs("finaliser ran\n", stderr); }

using Runtime_error_death_test = Exit_list;

// Announce writes to standard error, which EXPECT_EXIT matches. Seeing "finaliser ran" shows the
// list ran before the exit.
TEST_F(Runtime_error_death_test, RaiseRunsTheExitListAndExitsWith42) {
  EXPECT_EXIT(
      {
        Register_finaliser(Announce);
        Raise_runtime_error(kOut_of_heap, 100);
      },
      ::testing::ExitedWithCode(42), "finaliser ran");
}

// 256 has a zero low byte, yet the status is still 42, so the error number is not used as the
// status.
TEST_F(Runtime_error_death_test, StatusIs42ForEveryNumber) {
  EXPECT_EXIT(Raise_runtime_error(1000, 0), ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(Raise_runtime_error(256, 0), ::testing::ExitedWithCode(42), "");
}

// SIZE_MAX / 2 cannot be allocated, and the refusal turns into a runtime error with status 42.
TEST_F(Runtime_error_death_test, RefusedMemoryRequestExitsWith42) {
  EXPECT_EXIT(Request_memory(SIZE_MAX / 2), ::testing::ExitedWithCode(42), "");
}

}  // namespace
