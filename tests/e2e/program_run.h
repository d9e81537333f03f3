// Runs the built program as a child process in a scratch folder and
// captures everything it gives back, byte for byte.
//
// The programs under test are those of the build, unless EXHIBGEN_PROGRAM
// and EXHIBGEN_REFUSING_PROGRAM (the variant with a refusing allocator)
// name others. EXHIBGEN_LAUNCHER, when set, is
// put before the program (a Windows program runs through "wine"), and then
// EXHIBGEN_TARGET=windows marks the cases that differ on that platform.
#ifndef EXHIBGEN_TESTS_E2E_PROGRAM_RUN_H_
#define EXHIBGEN_TESTS_E2E_PROGRAM_RUN_H_

#include <string>
#include <vector>

#include "support/known_instances.h"

struct Program_run {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if one did
};

enum class Output_target {
  kCaptured,    // a file the run reads back
  kPipe,        // a pipe the run reads to its end
  kFull,        // /dev/full: every write fails with ENOSPC
  kBrokenPipe,  // a pipe whose reader has already gone
};

struct Run_setup {
  Output_target output = Output_target::kCaptured;
  std::string program;                   // empty: Program_path()
  std::string name;                      // the name it is started by; empty: its path
  std::vector<std::string> environment;  // extra NAME=VALUE entries
  long file_size_limit = -1;             // in bytes, for every file it writes; -1: none
  int file_mode_mask = -1;               // the umask it runs under; -1: the test's own
};

// A fresh temporary folder, removed with its contents at the end.
class Scratch_folder {
 public:
  Scratch_folder();
  ~Scratch_folder();
  Scratch_folder(const Scratch_folder&) = delete;
  Scratch_folder& operator=(const Scratch_folder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the program with ARGUMENTS in FOLDER (its working directory).
Program_run Run_program(const Scratch_folder& folder, const std::vector<std::string>& arguments,
                        const Run_setup& setup = {});

// How RUN ended and what it wrote on standard error, for a failure message:
// under a launcher its own complaints (Wine's, when it could not run the
// program) are there too.
std::string Described(const Program_run& run);

std::string Program_path();
std::string Refusing_program_path();
bool Testing_windows_program();

// The name PROGRAM shows in its report lines: the path it was started by,
// or under Wine the full Windows path on drive Z:, the file system's root.
std::string Reported_name(const std::string& program);

// Files, for checks.
bool Exists(const std::string& path);
std::string Read_file(const std::string& path);
void Write_file(const std::string& path, const std::string& bytes);
void Make_folder(const std::string& path);
// The names in folder PATH, sorted.
std::vector<std::string> List_folder(const std::string& path);

#endif  // EXHIBGEN_TESTS_E2E_PROGRAM_RUN_H_
