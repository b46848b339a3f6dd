// tag service|asset: read and set, with the stored form and the CMOS
// checksum checked in the bank that holds them.
#include <gtest/gtest.h>

#include <cstdint>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

// The tag bank's bytes from the tool's own CMOS read.
std::string tag_bank(const SimServerRun& server) {
  return json_value(server.run({"--json", "cmos", "read", "--port", "0x72", "0", "0xff"}).out, "d['bytes']");
}

uint8_t byte_at(const std::string& hex, size_t offset) {
  return static_cast<uint8_t>(std::stoul(hex.substr(offset * 2, 2), nullptr, 16));
}

// The firmware's checksum: the word sum of 0x10 to 0x6f, high byte at 0x70.
void expect_checksum_right(const std::string& bank) {
  ASSERT_EQ(bank.size(), 512u) << bank;
  unsigned sum = 0;
  for (size_t i = 0x10; i <= 0x6F; ++i) sum += byte_at(bank, i);
  EXPECT_EQ(byte_at(bank, 0x70), (sum >> 8) & 0xFF);
  EXPECT_EQ(byte_at(bank, 0x71), sum & 0xFF);
}

TEST(Tool_tag, ReadsBothTags) {
  SimServerRun server;
  EXPECT_EQ(server.run({"tag", "service"}).out, "7KX3M42\n");
  EXPECT_EQ(server.run({"tag", "asset"}).out, "RACK-A17-U22\n");
  EXPECT_EQ(server.run({"--json", "tag", "asset"}).out, "{\"command\":\"tag asset\",\"tag\":\"RACK-A17-U22\"}\n");
}

TEST(Tool_tag, SetStoresTheFirmwareFormAndKeepsTheChecksum) {
  SimServerRun server;
  auto set = server.run({"tag", "service", "--set", "ABC12"});
  ASSERT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(set.out, "service tag set to 'ABC12'\n");
  EXPECT_EQ(server.run({"tag", "service"}).out, "ABC12\n") << "a later run reads it back";
  std::string bank = tag_bank(server);
  // Seven places padded with blanks, then their 8-bit sum.
  EXPECT_EQ(bank.substr(0x40 * 2, 16), "4142433132202069");
  expect_checksum_right(bank);

  ASSERT_EQ(server.run({"tag", "asset", "--set", "WEB-07"}).exit, 0);
  bank = tag_bank(server);
  EXPECT_EQ(bank.substr(0x50 * 2, 32), "5745422d303700000000000000000000") << "NUL padding over the old tag";
  expect_checksum_right(bank);
  EXPECT_EQ(server.run({"tag", "asset"}).out, "WEB-07\n");
  EXPECT_EQ(json_value(server.run({"--json", "tag", "asset", "--set", "X"}).out, "d['tag']"), "X");
  // A last character that happens to equal the sum of those before it is
  // still part of a plain asset tag.
  ASSERT_EQ(server.run({"tag", "asset", "--set", "AA"}).exit, 0);
  EXPECT_EQ(server.run({"tag", "asset"}).out, "AA\n");
}

TEST(Tool_tag, ValuesThatDoNotFitAreRefusedBeforeAnyWrite) {
  SimServerRun server;
  const std::string before = tag_bank(server);
  struct {
    const char* tag;
    std::string value;
    const char* message;
  } cases[] = {
      {"service", "ABCDEFGH", "a service tag here holds 1 to 7 characters"},
      {"service", "", "a service tag here holds 1 to 7 characters"},
      {"asset", std::string(17, 'A'), "an asset tag here holds at most 16 characters"},
      {"asset", "tab\there", "a tag holds printable ASCII characters only"},
  };
  for (const auto& c : cases) {
    auto result = server.run({"tag", c.tag, "--set", c.value});
    EXPECT_EQ(result.exit, 2) << c.value;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(tag_bank(server), before);
  EXPECT_EQ(server.run({"tag", "asset", "--set", std::string(16, 'Z')}).exit, 0) << "the full length fits";
  EXPECT_EQ(server.run({"tag", "asset"}).out, std::string(16, 'Z') + "\n");
}

// The older model keeps both tags at fixed places of the maker's bank,
// the service tag compressed.
struct Tool_tag_legacy : ::testing::Test {
  void SetUp() override { server.env["KTRBASCTL_SIM_MODEL"] = "legacy"; }
  std::string maker_bank() {
    return json_value(server.run({"--json", "cmos", "read", "--port", "0x78", "1", "6"}).out, "d['bytes']");
  }
  SimServerRun server;
};

TEST_F(Tool_tag_legacy, TheCompressedServiceTagReadsExpanded) {
  EXPECT_EQ(json_value(server.run({"--json", "info"}).out, "(d['system_id'], d['service_tag'], d['asset_tag'])"),
            "[108, \"7KX3M42\", \"RACK-A17-U22\"]");
  EXPECT_EQ(maker_bank(), "b723c1cc82e9") << "the profile stores it compressed";
}

TEST_F(Tool_tag_legacy, SevenCharactersAreWrittenCompressedFewerPlain) {
  ASSERT_EQ(server.run({"tag", "service", "--set", "9ZZB0C1"}).exit, 0);
  // '9' | 0x80, then the codes 30 30 10 0 11 1 in a big-endian word, then the sum.
  EXPECT_EQ(maker_bank(), "b93de501613d");
  EXPECT_EQ(server.run({"tag", "service"}).out, "9ZZB0C1\n");
  ASSERT_EQ(server.run({"tag", "service", "--set", "AB12"}).exit, 0);
  EXPECT_EQ(maker_bank(), "414231322006") << "blank-padded, then the sum";
  EXPECT_EQ(server.run({"tag", "service"}).out, "AB12\n");
  auto vowels = server.run({"tag", "service", "--set", "AEIOU12"});
  EXPECT_EQ(vowels.exit, 2);
  EXPECT_NE(vowels.err.find("holds digits and the consonants B to Z"), std::string::npos) << vowels.err;
  EXPECT_EQ(server.run({"tag", "service", "--set", "ABCDEFGH"}).exit, 2);
  ASSERT_EQ(server.run({"tag", "asset", "--set", std::string(65, 'Q')}).exit, 0) << "65 places in the old layout";
  EXPECT_EQ(server.run({"tag", "asset"}).out, std::string(65, 'Q') + "\n");
  EXPECT_EQ(server.run({"tag", "asset", "--set", std::string(66, 'Q')}).exit, 2);
}

}  // namespace
