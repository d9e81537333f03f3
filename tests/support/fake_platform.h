// An in-memory platform for unit tests: files are strings, and every write
// can be counted or made to fail.
#ifndef EXHIBGEN_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define EXHIBGEN_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Fake_platform {
  // Contents by name; standard output and standard error are the names
  // "<stdout>" and "<stderr>".
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  // Names whose read-write open fails; a name also in refuse_write_only
  // fails both opens.
  std::set<std::string> refuse_read_write;
  std::set<std::string> refuse_write_only;
  // Write answers to give, one per call, before writes behave normally:
  // a number >= 0 accepts at most that many bytes, a Write_failure fails.
  std::deque<int32_t> write_script;
  int32_t write_calls = 0;
  int32_t close_calls = 0;
  bool refuse_close = false;
  // The names that were opened, in order, with their mode.
  std::deque<std::pair<std::string, bool>> opens;
  // Every call that reaches a file or stream, in order: "write NAME",
  // "is_directory NAME", "open NAME", "close NAME".
  std::vector<std::string> calls;
};

// The one fake in use; Reset_fake_platform starts it afresh.
Fake_platform& Fake();
void Reset_fake_platform();

// What stream NAME holds: the bytes written to it, each line feed expanded
// to carriage return and line feed as the platform's text mode does. The
// fake keeps the bytes as the program handed them over, and its answers
// (write_script) count those bytes.
std::string Stream(const std::string& name);

extern const char kFake_standard_output[];
extern const char kFake_standard_error[];

#endif  // EXHIBGEN_TESTS_SUPPORT_FAKE_PLATFORM_H_
