#include "e2e/program_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

std::string Environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// In the child: points descriptor TARGET at PATH opened with FLAGS.
void Redirect(int target, const char* path, int flags) {
  const int handle = open(path, flags, 0644);
  if (handle < 0 || dup2(handle, target) < 0) _exit(125);
  close(handle);
}

}  // namespace

Scratch_folder::Scratch_folder() {
  std::string pattern = Environment_or("TMPDIR", "/tmp") + "/exhibgen-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  path_ = pattern;
}

Scratch_folder::~Scratch_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Program_path() { return Environment_or("EXHIBGEN_PROGRAM", EXHIBGEN_BUILT_PROGRAM); }
std::string Refusing_program_path() {
  return Environment_or("EXHIBGEN_REFUSING_PROGRAM", EXHIBGEN_BUILT_REFUSING_PROGRAM);
}
bool Testing_windows_program() { return Environment_or("EXHIBGEN_TARGET", "") == "windows"; }

std::string Reported_name(const std::string& program) {
  if (!Testing_windows_program()) return program;
  std::string name = "Z:" + std::filesystem::absolute(program).lexically_normal().string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

namespace {

// One run of the program, as Run_program describes it.
Program_run Run_once(const Scratch_folder& folder, const std::vector<std::string>& arguments,
                     const Run_setup& setup) {
  const std::string program = setup.program.empty() ? Program_path() : setup.program;
  const std::string launcher = Environment_or("EXHIBGEN_LAUNCHER", "");
  // Captured streams live beside the folder, so that the folder holds only
  // what the program made.
  const std::string out_path = folder.path() + ".stdout";
  const std::string err_path = folder.path() + ".stderr";

  std::vector<std::string> words;
  if (!launcher.empty()) words.push_back(launcher);
  words.push_back(launcher.empty() && !setup.name.empty() ? setup.name : program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string executable = launcher.empty() ? program : launcher;

  int pipe_ends[2] = {-1, -1};
  if (setup.output == Output_target::kPipe || setup.output == Output_target::kBrokenPipe) {
    if (pipe(pipe_ends) != 0) Fail("pipe");
  }
  if (setup.output == Output_target::kBrokenPipe) {
    close(pipe_ends[0]);  // the reader is gone before the program starts
    pipe_ends[0] = -1;
  }
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    if (chdir(folder.path().c_str()) != 0) _exit(125);
    Redirect(0, "/dev/null", O_RDONLY);
    switch (setup.output) {
      case Output_target::kCaptured:
        Redirect(1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        break;
      case Output_target::kFull:
        Redirect(1, "/dev/full", O_WRONLY);
        break;
      case Output_target::kPipe:
      case Output_target::kBrokenPipe:
        if (pipe_ends[0] >= 0) close(pipe_ends[0]);
        if (dup2(pipe_ends[1], 1) < 0) _exit(125);
        close(pipe_ends[1]);
        break;
    }
    Redirect(2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    for (const std::string& entry : setup.environment) putenv(const_cast<char*>(entry.c_str()));
    if (setup.file_mode_mask >= 0) umask(static_cast<mode_t>(setup.file_mode_mask));
    if (setup.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                         static_cast<rlim_t>(setup.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    execvp(executable.c_str(), argv.data());
    _exit(126);
  }
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  std::string piped;
  if (pipe_ends[0] >= 0) {
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
      if (got > 0) {
        piped.append(buffer, static_cast<size_t>(got));
      } else if (errno != EINTR) {
        Fail("read");
      }
    }
    close(pipe_ends[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  Program_run run;
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.standard_output = Exists(out_path) ? Read_file(out_path) : piped;
  run.standard_error = Read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

// Wine may fail to bring a program up under load: it then ends with status
// 1 before the program has written anything, a status the program never
// gives (its statuses are 0, 2 and 42) and before its echo, which always
// comes first. Rarely, Wine's own process fails as it ends, in the system's
// dynamic loader, which then says so on standard error, a line the program
// never writes, and the status is 127. Either is the launcher's failure,
// not the program's; a run again gives the same bytes, in the first case
// to a folder left as it was, in the second over what the first run wrote,
// which the program creates or truncates whole. It is run again, at most
// twice, and said on the test's standard error.
bool Launcher_failed(const Program_run& run) {
  if (run.signal != 0) return false;
  const bool did_not_start =
      run.exit_status == 1 && run.standard_output.empty() && run.standard_error.empty();
  const bool loader_failed_at_end =
      run.exit_status == 127 &&
      run.standard_error.find("Inconsistency detected by ld.so:") != std::string::npos;
  return did_not_start || loader_failed_at_end;
}

}  // namespace

Program_run Run_program(const Scratch_folder& folder, const std::vector<std::string>& arguments,
                        const Run_setup& setup) {
  Program_run run = Run_once(folder, arguments, setup);
  const std::string launcher = Environment_or("EXHIBGEN_LAUNCHER", "");
  for (int again = 0; again < 2 && !launcher.empty() && Launcher_failed(run); ++again) {
    std::cerr << launcher << " failed (" << Described(run) << "); run again\n";
    run = Run_once(folder, arguments, setup);
  }
  return run;
}

std::string Described(const Program_run& run) {
  std::ostringstream text;
  if (run.signal != 0) {
    text << "ended by signal " << run.signal;
  } else {
    text << "exit status " << run.exit_status;
  }
  const std::string launcher = Environment_or("EXHIBGEN_LAUNCHER", "");
  if (!launcher.empty()) text << " (run through " << launcher << ")";
  text << ", standard error:";
  if (run.standard_error.empty()) return text.str() + " empty";
  text << "\n";
  // Line ends as lines (13, 10 or 10), every other unprintable byte as \xHH.
  const std::string& bytes = run.standard_error;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n' || (c >= ' ' && c <= '~')) {
      text << static_cast<char>(c);
    } else {
      text << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 0xf];
    }
  }
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void Make_folder(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> List_folder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
