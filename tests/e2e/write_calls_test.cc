// Every write statement reaches the operating system as exactly one write
// call, so output is never held back and never split.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "e2e/program_run.h"

namespace {

// Write calls of a run as strace saw them, one "write(" line each.
int Count_write_calls(const std::string& trace) {
  std::istringstream lines(trace);
  int calls = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("write(", 0) == 0) ++calls;
  }
  return calls;
}

TEST(Write_calls, OnePerStatement) {
  if (Testing_windows_program()) GTEST_SKIP() << "strace follows Linux processes";
  struct {
    const char* name;
    const char* count;
    int statements;  // 4 of the echo, then 2N^2 + 3N + 1 of the instance
  } const cases[] = {{"out.txt", "20", 4 + 861},
                     {"-", "20", 4 + 861},
                     {"out.txt", "2", 4 + 15},
                     {"out.txt", "0", 4 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.count);
    Scratch_folder folder;
    const std::string trace = folder.path() + ".trace";
    Run_setup setup;
    setup.program = "strace";
    setup.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // no leak check under a tracer
    const Program_run run = Run_program(
        folder, {"-e", "trace=write", "-o", trace, Program_path(), c.name, "1", c.count}, setup);
    ASSERT_EQ(run.exit_status, 0) << Described(run);
    EXPECT_EQ(Count_write_calls(Read_file(trace)), c.statements);
    std::remove(trace.c_str());
  }
}

}  // namespace
