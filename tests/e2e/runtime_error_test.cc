// A refused memory request ends the run with one report line and status 42.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace {

using Names = std::vector<std::string>;

// The memory requests of a run to a disk file, in the order they are made.
enum Request : int {
  kErrorsAtExitEntry = 1,  // start-up, before the arguments are recorded
  kOutputAtExitEntry = 2,
  kOutputOpenFilesEntry = 3,
  kEnvironmentCopy = 4,
  kProgramAtExitEntry = 5,  // the program's finaliser
  kBindingRecord = 6,       // inside the bind
  kBoundNameCopy = 7,
  kFileOpenFilesEntry = 8,  // inside the open; after a failed open, the
  kFailureRecord = 8,       // description of the file in its place
};

constexpr char kBuiltInName[] = "exhibgen";
constexpr char kBookkeeping[] = "deadbeee";

Program_run Run_refusing(const Scratch_folder& folder, int request,
                         const std::vector<std::string>& arguments,
                         const std::string& program = "") {
  Run_setup setup;
  setup.program = program.empty() ? Refusing_program_path() : program;
  setup.environment = {"EXHIBGEN_REFUSE_REQUEST=" + std::to_string(request)};
  return Run_program(folder, arguments, setup);
}

struct Report {
  std::string name;
  std::string size;
  std::string digits;
};

// Splits a report line; fails the test when the line is malformed.
Report Parse_report(const std::string& standard_error) {
  static const std::regex kLine(
      "(.*): out of heap when allocating (-?[0-9]+) bytes \\(error #853 at ([0-9a-f]+)\\)\r\n");
  std::smatch match;
  if (!std::regex_match(standard_error, match, kLine)) {
    ADD_FAILURE() << "not a report line: [" << standard_error << "]";
    return {};
  }
  EXPECT_TRUE(match[3].str() == "0" || match[3].str()[0] != '0') << "leading zero";
  return {match[1], match[2], match[3]};
}

struct Refusal_case {
  const char* label;
  int request;
  std::vector<std::string> arguments;
  bool named;        // the report carries the program's name
  std::string size;  // empty: not fixed here
  bool bookkeeping;  // the digits are the marker's
  std::string standard_output;
  Names files;  // what the folder holds afterwards
};

void PrintTo(const Refusal_case& c, std::ostream* out) { *out << c.label; }

class Refused_request : public ::testing::TestWithParam<Refusal_case> {};

TEST_P(Refused_request, EndsWithOneReportLine) {
  const Refusal_case& c = GetParam();
  Scratch_folder folder;
  const Program_run run = Run_refusing(folder, c.request, c.arguments);
  EXPECT_EQ(run.exit_status, 42) << Described(run);
  EXPECT_EQ(run.standard_output, c.standard_output);
  EXPECT_EQ(List_folder(folder.path()), c.files);
  for (const std::string& name : c.files) EXPECT_EQ(Read_file(folder / name), "");

  const Report report = Parse_report(run.standard_error);
  EXPECT_EQ(report.name, c.named ? Reported_name(Refusing_program_path()) : kBuiltInName);
  if (!c.size.empty()) {
    EXPECT_EQ(report.size, c.size);
  }
  if (c.bookkeeping) {
    EXPECT_EQ(report.digits, kBookkeeping);
  } else {
    EXPECT_NE(report.digits, kBookkeeping);
  }
  // The digits name the call site, so a second run shows the same ones.
  Scratch_folder again;
  EXPECT_EQ(Run_refusing(again, c.request, c.arguments).standard_error, run.standard_error);
}

const std::string kEcho = Lines({"out.txt", "1", "2"});

const Refusal_case kRefusals[] = {
    {"StartUpBeforeArguments",
     kErrorsAtExitEntry,
     {"out.txt", "1", "2"},
     false,
     "24",
     true,
     "",
     {}},
    {"StandardOutputEntry",
     kOutputOpenFilesEntry,
     {"out.txt", "1", "2"},
     false,
     "16",
     true,
     "",
     {}},
    {"EnvironmentCopy", kEnvironmentCopy, {"out.txt", "1", "2"}, true, "", false, "", {}},
    {"ProgramFinaliser", kProgramAtExitEntry, {"out.txt", "1", "2"}, true, "24", true, "", {}},
    {"BindingRecord", kBindingRecord, {"out.txt", "1", "2"}, true, "16", false, kEcho, {}},
    {"BoundNameCopy", kBoundNameCopy, {"out.txt", "1", "2"}, true, "8", false, kEcho, {}},
    {"OpenFilesEntry",
     kFileOpenFilesEntry,
     {"out.txt", "1", "2"},
     true,
     "16",
     true,
     kEcho + "out.txt",
     {"out.txt"}},
    {"FailureRecord",
     kFailureRecord,
     {"missing/out.txt", "1", "2"},
     true,
     std::to_string(sizeof "file `missing/out.txt'"),
     true,
     Lines({"missing/out.txt", "1", "2"}) + "missing/out.txt",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Requests, Refused_request, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

// Both requests of the bind report the program's one call of it.
TEST(Refused_request_site, BindReportsTheSameCallSite) {
  Scratch_folder folder;
  const Report record =
      Parse_report(Run_refusing(folder, kBindingRecord, {"a", "1", "1"}).standard_error);
  const Report name =
      Parse_report(Run_refusing(folder, kBoundNameCopy, {"a", "1", "1"}).standard_error);
  EXPECT_EQ(record.digits, name.digits);
}

// addr2line turns the digits back into the source line of the bind call.
TEST(Refused_request_site, DigitsNameTheSourceLineOfTheCall) {
  if (Testing_windows_program()) GTEST_SKIP() << "addr2line reads the Linux program";
  Scratch_folder folder;
  const Report report =
      Parse_report(Run_refusing(folder, kBindingRecord, {"out.txt", "1", "1"}).standard_error);
  const std::string command =
      "addr2line -e '" + Refusing_program_path() + "' " + report.digits + " 2>&1";
  std::string where;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) where += buffer;
    pclose(pipe);
  }
  const std::string::size_type colon = where.rfind(':');
  ASSERT_NE(colon, std::string::npos) << where;
  const std::string file = where.substr(0, colon);
  const int line = std::stoi(where.substr(colon + 1));
  ASSERT_TRUE(Exists(file)) << where;
  std::ifstream source(file);
  std::string text;
  for (int k = 0; k < line && std::getline(source, text); ++k) {
  }
  EXPECT_NE(text.find("Bind_name("), std::string::npos) << where << text;
}

TEST(Refused_request_name, RelativePathIsShownUnchanged) {
  if (Testing_windows_program()) GTEST_SKIP() << "symbolic links";
  Scratch_folder folder;
  Make_folder(folder / "bin");
  std::filesystem::create_symlink(Refusing_program_path(), folder / "bin/exhibgen");
  const Program_run run =
      Run_refusing(folder, kProgramAtExitEntry, {"out.txt", "1", "2"}, "./bin/exhibgen");
  EXPECT_EQ(run.exit_status, 42) << Described(run);
  EXPECT_EQ(Parse_report(run.standard_error).name, "./bin/exhibgen");
}

TEST(Refused_request_name, NoRequestRefusedRunsNormally) {
  Scratch_folder folder;
  const Program_run run = Run_refusing(folder, 0, {"out.txt", "1", "1"});
  EXPECT_EQ(run.exit_status, 0) << Described(run);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(Read_file(folder / "out.txt"), Lines({"1 1", "8 ", "3 3", "0  "}));
}

}  // namespace
