// The published reference grid (docs/reference.md): the SHA-256 of the
// instance text for a grid of seeds and n, which the program's file (for n
// up to 20) and the library's text must both match.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/sha256.h"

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

// The program for the sizes it takes (up to 20), the library for all.
TEST(Reference_grid, ProgramAndLibraryMatchEveryRow) {
  const std::vector<Reference_row> rows = Read_grid();
  ASSERT_EQ(rows.size(), 42u) << "seven seeds by six sizes";
  for (const Reference_row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "seed " << row.seed << " n " << row.n);
    if (row.n <= 20) {
      Scratch_folder folder;
      const Program_run run =
          Run_program(folder, {"program.txt", std::to_string(row.seed), std::to_string(row.n)});
      ASSERT_EQ(run.exit_status, 0) << Described(run);
      EXPECT_EQ(Sha256_of_file(folder / "program.txt"), row.sha256);
    }
    EXPECT_EQ(Sha256_hex(exhibgen::to_text(exhibgen::generate(row.seed, row.n))), row.sha256);
  }
}

}  // namespace
