// The SMBIOS address of the EFI system table: the line format and the
// number forms, and where the second memory scan runs.
#include <gtest/gtest.h>

#include <string>

#include "firmware/efi_systab.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::fw::efi_smbios_address;
using ktr::fw::parse_automatic_base;
using ktr::testkit::FirmwareMachine;

TEST(TablesEfiSystab, NumberForms) {
  struct Case {
    const char* text;
    u32 value;
  };
  const Case cases[] = {
      {"0x7FF40000\n", 0x7FF40000}, {"0X1f\n", 0x1F},        {"017", 15},     {"4096", 4096},
      {"  0x10", 0x10},             {"+12", 12},             {"0", 0},        {"", 0},
      {"zz", 0},                    {"0x", 0},               {"0xg", 0},      {"08", 0},
      {"12abc", 12},                {"0x1_0000", 1},         {"4294967295", 0xFFFFFFFFu},
      {"0x100000000", 0xFFFFFFFFu}, {"99999999999999999999", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_automatic_base(c.text), c.value) << '"' << c.text << '"';
}

TEST(TablesEfiSystab, OnlyTheExactNameCountsAndTheLastLineWins) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<u32> address;
  };
  const Case cases[] = {
      {"plain", "ACPI=0x1\nSMBIOS=0x7FF40000\n", 0x7FF40000},
      {"lastWins", "SMBIOS=0x1000\nSMBIOS=0x2000\n", 0x2000},
      {"longerName", "SMBIOS3=0x3000\n", 0xF0000},
      {"shorterName", "SMBIO=0x3000\n", 0xF0000},
      {"spaceInName", "SMBIOS =0x3000\n", 0xF0000},
      {"noEquals", "SMBIOS 0x3000\n", 0xF0000},
      {"noNewlineAtEnd", "SMBIOS=0x4000", 0x4000},
      {"valueAfterFirstEquals", "SMBIOS=0x5000=7\n", 0x5000},
      {"empty", "", 0xF0000},
      // The tail of an overlong line is not a line of its own.
      {"overlongLine", std::string(300, 'x') + "SMBIOS=0x6000\n", 0xF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    m.firmware.efi_systab(c.text);
    EXPECT_EQ(efi_smbios_address(0xF0000), c.address);
  }
}

// The 64-bit entry point's line: its own exact name, the last one winning,
// its address in 64 bits (all ones when it does not fit), beside the
// "SMBIOS" line and without it.
TEST(TablesEfiSystab, Smbios3LineAsItsOwnName) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<u32> smbios;
    std::optional<u64> smbios3;
  };
  const Case cases[] = {
      {"alone", "ACPI20=0x7b7fe014\nSMBIOS3=0x7b6f0000\n", std::nullopt, 0x7B6F0000},
      {"both", "SMBIOS3=0x3000\nSMBIOS=0x1000\n", 0x1000, 0x3000},
      {"above4GiB", "SMBIOS3=0x1234567890\n", std::nullopt, 0x1234567890ull},
      {"tooLarge", "SMBIOS3=0x1ffffffffffffffff\n", std::nullopt, ~u64{0}},
      {"lastWins", "SMBIOS3=0x3000\nSMBIOS3=0x4000\n", std::nullopt, 0x4000},
      {"longerName", "SMBIOS30=0x3000\n", std::nullopt, std::nullopt},
      {"lowerCase", "smbios3=0x3000\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    m.firmware.efi_systab(c.text);
    ktr::fw::EfiSystab systab = ktr::fw::read_efi_systab();
    EXPECT_TRUE(systab.opened);
    EXPECT_EQ(systab.smbios, c.smbios);
    EXPECT_EQ(systab.smbios3, c.smbios3);
    // The SMBIOS address alone ignores the 64-bit line.
    EXPECT_EQ(efi_smbios_address(0xF0000), c.smbios.value_or(0xF0000));
  }
}

TEST(TablesEfiSystab, SysfsBeforeProcAndNeitherIsNothing) {
  FirmwareMachine m;
  EXPECT_EQ(efi_smbios_address(0xF0000), std::nullopt);
  m.firmware.efi_systab("SMBIOS=0x2000\n", true);
  EXPECT_EQ(efi_smbios_address(0xF0000), 0x2000u);
  m.firmware.efi_systab("SMBIOS=0x1000\n");
  EXPECT_EQ(efi_smbios_address(0xF0000), 0x1000u);
}

// Without an "SMBIOS" line the second scan runs at 0xF0000 again: the BIOS
// window is read twice.
TEST(TablesEfiSystab, MissingLineScansTheBiosWindowAgain) {
  FirmwareMachine m;
  m.firmware.efi_systab("ACPI20=0x7ff7e014\n");
  m.firmware.holes().unreadable(0xF0000, 16, 0u);  // counts the window's reads, never fails
  EXPECT_EQ(SMBIOSAttach(), -1);
  EXPECT_EQ(m.firmware.holes().reads_of(0xF0000), 2u);
}

}  // namespace
