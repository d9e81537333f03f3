#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "runtime/exit_list.h"
#include "runtime/memory_request.h"

namespace {

// The report line's bytes are checked on the real program; here only the
// exit status and that the at-exit list runs first.
void Announce() { std::fputs("finaliser ran\n", stderr); }

TEST(Runtime_error_death_test, RaiseRunsTheExitListAndExitsWith42) {
  EXPECT_EXIT(
      {
        Register_finaliser(Announce);
        Raise_runtime_error(kOut_of_heap, 100);
      },
      ::testing::ExitedWithCode(42), "finaliser ran");
}

TEST(Runtime_error_death_test, StatusIs42ForEveryNumber) {
  EXPECT_EXIT(Raise_runtime_error(1000, 0), ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(Raise_runtime_error(256, 0), ::testing::ExitedWithCode(42), "");
}

TEST(Runtime_error_death_test, RefusedMemoryRequestExitsWith42) {
  EXPECT_EXIT(Request_memory(SIZE_MAX / 2), ::testing::ExitedWithCode(42), "");
}

}  // namespace
