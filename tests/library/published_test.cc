// The published suite (docs/suite.md): every member's seed is the seed
// table's, and every hash is that of the library's text.
#include <exhibgen/exhibgen.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/sha256.h"

namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the last block.
  EXPECT_EQ(Sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

struct Member {
  std::string name;
  std::int32_t seed;
  int n;
  std::string sha256;
};

std::vector<Member> Read_suite() {
  std::ifstream in(EXHIBGEN_SOURCE_DIR "/docs/suite.md");
  static const std::regex kRow(
      R"(\|\s*(suite1-[0-9]+-[0-9]+)\s*\|\s*([0-9]+)\s*\|\s*([0-9]+)\s*\|\s*([0-9a-f]{64})\s*\|)");
  std::vector<Member> members;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kRow)) {
      members.push_back({match[1], static_cast<std::int32_t>(std::stoll(match[2])),
                         std::stoi(match[3]), match[4]});
    }
  }
  return members;
}

TEST(Suite_1, SeedsAreTheTableAndHashesTheLibrarysText) {
  // Suite 1 is the seed table of 80 seeds for n up to 2000 from this master.
  constexpr std::int32_t kMaster = 314159265;
  const std::vector<int> sizes = {10, 20, 50, 100, 200, 500, 1000, 2000};
  const std::vector<Member> members = Read_suite();
  ASSERT_EQ(members.size(), 80u) << "ten members of eight sizes";
  const std::vector<std::int32_t> table = exhibgen::seed_table(80, 2000, kMaster);
  for (size_t k = 0; k < members.size(); ++k) {
    const Member& member = members[k];
    SCOPED_TRACE(member.name);
    const int n = sizes[k / 10];
    const std::string number = std::to_string(k % 10 + 1);
    EXPECT_EQ(member.name,
              "suite1-" + std::to_string(n) + "-" + (number.size() < 2 ? "0" + number : number));
    EXPECT_EQ(member.n, n);
    EXPECT_EQ(member.seed, table[k]);
    EXPECT_EQ(Sha256_hex(exhibgen::to_text(exhibgen::generate(member.seed, member.n))),
              member.sha256);
  }
}

}  // namespace
