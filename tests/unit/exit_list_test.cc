/*
 * Checks the at-exit list. Finalisers run last registered first. The list empties as it runs, so a
 * second run does nothing. A procedure registered twice runs twice. A procedure registered during
 * a run runs right after the one that registered it.
 */
#include "runtime/exit_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records the order of calls as one letter per procedure.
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
  // Trace: b runs, then r registers c, c runs at once, and a runs last.
  EXPECT_EQ(ran, "brca");
}

}  // namespace
