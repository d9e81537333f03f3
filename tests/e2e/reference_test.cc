// The published reference grid (docs/reference.md): the SHA-256 of the
// instance text for a grid of seeds and n, which the program's file and
// the library's text must both match.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace {

struct Reference_row {
  std::int32_t seed;
  int n;
  std::string sha256;
};

std::vector<Reference_row> Read_grid() {
  std::ifstream in(EXHIBGEN_SOURCE_DIR "/docs/reference.md");
  static const std::regex kRow(R"(\|\s*(-?[0-9]+)\s*\|\s*([0-9]+)\s*\|\s*([0-9a-f]{64})\s*\|)");
  std::vector<Reference_row> rows;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kRow)) {
      rows.push_back(
          {static_cast<std::int32_t>(std::stoll(match[1])), std::stoi(match[2]), match[3]});
    }
  }
  return rows;
}

// The SHA-256 of the file at PATH, by the system's sha256sum.
std::string Sha256_of_file(const std::string& path) {
  std::string digest;
  if (FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r")) {
    char buffer[65] = {};
    if (std::fread(buffer, 1, 64, pipe) == 64) digest = buffer;
    pclose(pipe);
  }
  return digest;
}

TEST(Reference_grid, ProgramAndLibraryMatchEveryRow) {
  const std::vector<Reference_row> rows = Read_grid();
  ASSERT_EQ(rows.size(), 28u) << "seven seeds by four sizes";
  for (const Reference_row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "seed " << row.seed << " n " << row.n);
    Scratch_folder folder;
    const Program_run run =
        Run_program(folder, {"program.txt", std::to_string(row.seed), std::to_string(row.n)});
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_EQ(Sha256_of_file(folder / "program.txt"), row.sha256);
    Write_file(folder / "library.txt", exhibgen::to_text(exhibgen::generate(row.seed, row.n)));
    EXPECT_EQ(Sha256_of_file(folder / "library.txt"), row.sha256);
  }
}

}  // namespace
