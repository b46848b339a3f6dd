// Which source SMBIOSAttach takes the table from, as a table of machines:
// the BIOS window with a 2.x and a 3.x entry point, each alone, and with the
// table above 4 GiB; the EFI system table with "SMBIOS" and "SMBIOS3" lines;
// the firmware device file; the kernel's DMI export with each entry point
// form, under lockdown and without /dev/mem at all; and nothing anywhere.
// Every machine that attaches serves its whole table through the table
// reads, from where the source says.
#include <gtest/gtest.h>

#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/source.h>
#include <ktrbas/firmware/tables.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "testkit/fwtables_machine.h"

namespace {

using ktr::sim::Bytes;
using ktr::sim::EntryPoint2;
using ktr::sim::EntryPoint3;
using ktr::sim::SmbiosTable;
using ktr::testkit::FirmwareMachine;

constexpr uint64_t kAbove4GiB = 0x1'0000'0000ull;
constexpr uint32_t kEfiWindow = 0x7FF40000;
constexpr uint32_t kEfiWindow3 = 0x7FF60000;
constexpr uint32_t kHighTable = 0x7FF00000;
constexpr uint32_t kHighTable3 = 0x7FF80000;

SmbiosTable table_of(const char* product, int extra = 0) {
  SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "3.1.4")).add(ktr::sim::system_information("Quon", product));
  for (int i = 0; i < extra; ++i) table.add(ktr::sim::enclosure("Quon", std::to_string(i)));
  table.end_of_table();
  return table;
}

// Two different tables, so that a case shows which one was taken.
const SmbiosTable kTable2 = table_of("Tarnholme 2", 1);
const SmbiosTable kTable3 = table_of("Tarnholme 3", 3);

struct Expected {
  s32 attach;
  u32 source;
  s32 accessMode;
  u8 major;
  const SmbiosTable* table;  // the table in use, nullptr when none
  u32 tableAddress;
};

struct Machine {
  const char* name;
  u32 osType;
  std::function<void(FirmwareMachine&)> build;
  Expected expected;
};

void dev_mem_refused(FirmwareMachine& m) {
  m.firmware.lock_down();
  ASSERT_EQ(AttachMemIO(), TRUE);  // probe again: no way to physical memory
}

void dev_mem_missing(FirmwareMachine& m) {
  m.firmware.remove_memory_and_port_devices();
  ASSERT_EQ(AttachMemIO(), TRUE);
}

const std::vector<Machine>& machines() {
  static const std::vector<Machine> list = {
      {"SM and SM3 in one window: the 2.x one, as before",
       3,
       [](FirmwareMachine& m) {
         m.firmware.smbios(kTable2, 0xF0100, 0x90000);
         m.firmware.smbios3(kTable3, 0xF0200, 0xA0000);
       },
       {0, SMBIOS_SOURCE_BIOS_WINDOW, SMBIOS_ACCESS_PHYSICAL_MEMORY, 2, &kTable2, 0x90000}},
      {"SM3 only, table below 4 GiB",
       3,
       [](FirmwareMachine& m) { m.firmware.smbios3(kTable3, 0xF0100, 0x90000); },
       {0, SMBIOS_SOURCE_BIOS_WINDOW, SMBIOS_ACCESS_PHYSICAL_MEMORY, 3, &kTable3, 0x90000}},
      {"SM3 only, table above 4 GiB: nothing else, no table",
       3,
       [](FirmwareMachine& m) { m.firmware.smbios3(kTable3, 0xF0100, kAbove4GiB); },
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
      {"SM3 only, table above 4 GiB: the DMI export is next",
       3,
       [](FirmwareMachine& m) {
         m.firmware.smbios3(kTable3, 0xF0100, kAbove4GiB);
         m.firmware.dmi_export(EntryPoint3::for_table(kTable3, kAbove4GiB).bytes(), kTable3.bytes());
       },
       {0, SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_ACCESS_DEVICE_FILES, 3, &kTable3, 0}},
      {"SM3 table straddling 4 GiB is out of reach",
       3,
       [](FirmwareMachine& m) {
         m.firmware.smbios3(kTable3, 0xF0100, kAbove4GiB - kTable3.length() / 2);
       },
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
      {"SM3 table address near 2^64, where address plus size wraps",
       3,
       [](FirmwareMachine& m) {
         EntryPoint3 ep = EntryPoint3::for_table(kTable3, 0xFFFF'FFFF'FFFF'FFF0ull);
         m.firmware.bytes(0xF0100, ep.bytes());
       },
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
      {"systab with SMBIOS and SMBIOS3: the SMBIOS line",
       3,
       [](FirmwareMachine& m) {
         m.firmware.efi_systab("SMBIOS3=0x7FF60000\nSMBIOS=0x7FF40000\n");
         m.firmware.smbios(kTable2, kEfiWindow, kHighTable);
         m.firmware.smbios3(kTable3, kEfiWindow3, kHighTable3);
       },
       {0, SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_ACCESS_PHYSICAL_MEMORY, 2, &kTable2, kHighTable}},
      {"systab with SMBIOS alone",
       3,
       [](FirmwareMachine& m) {
         m.firmware.efi_systab("SMBIOS=0x7FF40000\n");
         m.firmware.smbios(kTable2, kEfiWindow, kHighTable);
       },
       {0, SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_ACCESS_PHYSICAL_MEMORY, 2, &kTable2, kHighTable}},
      {"systab with SMBIOS3 alone",
       3,
       [](FirmwareMachine& m) {
         m.firmware.efi_systab("ACPI20=0x7ff7e014\nSMBIOS3=0x7FF60000\n");
         m.firmware.smbios3(kTable3, kEfiWindow3, kHighTable3);
       },
       {0, SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_ACCESS_PHYSICAL_MEMORY, 3, &kTable3, kHighTable3}},
      {"systab whose SMBIOS window is empty: its SMBIOS3 window",
       3,
       [](FirmwareMachine& m) {
         m.firmware.efi_systab("SMBIOS=0x7FF40000\nSMBIOS3=0x7FF60000\n");
         m.firmware.smbios3(kTable3, kEfiWindow3, kHighTable3);
       },
       {0, SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_ACCESS_PHYSICAL_MEMORY, 3, &kTable3, kHighTable3}},
      {"systab with SMBIOS3 above 4 GiB only",
       3,
       [](FirmwareMachine& m) { m.firmware.efi_systab("SMBIOS3=0x100000000\n"); },
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
      {"firmware device file before the DMI export",
       3,
       [](FirmwareMachine& m) {
         EntryPoint2 ep = EntryPoint2::for_table(kTable2, 0);
         Bytes file = ep.bytes();
         // Read from its start, the file's first "structure" is the entry
         // point itself; the count covers only it, which is all this case
         // needs to tell the sources apart.
         ep.table_length = static_cast<uint16_t>(file.size());
         ep.structure_count = 1;
         m.firmware.smbios_device_file(ep.bytes());
         m.firmware.dmi_export(EntryPoint3::for_table(kTable3, kHighTable3).bytes(), kTable3.bytes());
       },
       {0, SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE, SMBIOS_ACCESS_DEVICE_FILES, 2, nullptr, 0}},
      {"DMI export with a 2.x entry point under lockdown",
       3,
       [](FirmwareMachine& m) {
         m.firmware.dmi_export(EntryPoint2::for_table(kTable2, kHighTable).bytes(), kTable2.bytes());
         dev_mem_refused(m);
       },
       {0, SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_ACCESS_DEVICE_FILES, 2, &kTable2, 0}},
      {"DMI export with a 3.x entry point under lockdown",
       3,
       [](FirmwareMachine& m) {
         m.firmware.dmi_export(EntryPoint3::for_table(kTable3, kHighTable3).bytes(), kTable3.bytes());
         dev_mem_refused(m);
       },
       {0, SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_ACCESS_DEVICE_FILES, 3, &kTable3, 0}},
      {"DMI export without any /dev/mem",
       3,
       [](FirmwareMachine& m) {
         m.firmware.dmi_export(EntryPoint3::for_table(kTable3, kAbove4GiB).bytes(), kTable3.bytes());
         dev_mem_missing(m);
       },
       {0, SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_ACCESS_DEVICE_FILES, 3, &kTable3, 0}},
      {"VMkernel device file",
       4,
       [](FirmwareMachine& m) {
         m.firmware.smbios_device_file(
             ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(kTable2, 0).bytes(), kTable2));
       },
       {0, SMBIOS_SOURCE_VMKERNEL_DEVICE_FILE, SMBIOS_ACCESS_DEVICE_FILES, 2, &kTable2, 31}},
      {"DMI export on a VMkernel host is not read",
       4,
       [](FirmwareMachine& m) {
         m.firmware.dmi_export(EntryPoint2::for_table(kTable2, kHighTable).bytes(), kTable2.bytes());
       },
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
      {"nothing anywhere",
       3,
       [](FirmwareMachine&) {},
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
      {"nothing anywhere under lockdown",
       3,
       [](FirmwareMachine& m) { dev_mem_refused(m); },
       {-1, SMBIOS_SOURCE_NONE, SMBIOS_ACCESS_NONE, 0, nullptr, 0}},
  };
  return list;
}

TEST(TablesSources, EachMachineAttachesFromItsSource) {
  for (const Machine& machine : machines()) {
    SCOPED_TRACE(machine.name);
    FirmwareMachine m(machine.osType);
    machine.build(m);
    const Expected& want = machine.expected;
    ASSERT_EQ(SMBIOSAttach(), want.attach);
    EXPECT_EQ(SMBIOSGetTableSource(nullptr, nullptr), want.source);
    EXPECT_EQ(ktr::fw::smbios_access_mode(), want.accessMode);
    EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
    EXPECT_LE(m.sim.machine.live_mappings(), 1u) << "at most the one window physical memory reads keep";
    if (want.attach != 0) continue;
    const SMBIOSTableInfo& info = m.records().smbiosInfo;
    EXPECT_EQ(info.smbiosPresent, TRUE);
    EXPECT_EQ(info.majorVersion, want.major);
    if (want.table == nullptr) continue;
    EXPECT_EQ(info.structTableAddress, want.tableAddress);
    EXPECT_EQ(info.structTableLength, want.table->length());
    EXPECT_EQ(info.numStructs, want.table->count());
    EXPECT_EQ(info.largestStructSize, want.table->largest_structure());
    // The whole table through the dispatcher's read, from the source.
    std::vector<u8> bytes(want.table->length());
    ASSERT_EQ(SMBIOSSmbiosTableRead(info.structTableAddress, bytes.data(), want.table->length()), 1u);
    EXPECT_EQ(bytes, want.table->bytes());
  }
}

// The trials the attach reports, in order, with their reasons.
TEST(TablesSources, FailedAttachReportsEverySourceTried) {
  struct Case {
    const char* name;
    std::function<void(FirmwareMachine&)> build;
    std::vector<SMBIOSSourceTrial> trials;
  };
  const std::vector<Case> cases = {
      {"nothing anywhere",
       [](FirmwareMachine&) {},
       {{SMBIOS_SOURCE_BIOS_WINDOW, SMBIOS_TRIAL_NO_ENTRY_POINT, 0, 0xF0000},
        {SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0}}},
      {"lockdown without an export",
       [](FirmwareMachine& m) { dev_mem_refused(m); },
       {{SMBIOS_SOURCE_BIOS_WINDOW, SMBIOS_TRIAL_UNREADABLE, EPERM, 0xF0000},
        {SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0}}},
      {"64-bit tables above 4 GiB, a damaged export",
       [](FirmwareMachine& m) {
         m.firmware.smbios3(kTable3, 0xF0100, kAbove4GiB);
         m.firmware.efi_systab("SMBIOS3=0x7FF60000\n");
         m.firmware.smbios3(kTable3, kEfiWindow3, kAbove4GiB + 0x1000);
         EntryPoint3 bad = EntryPoint3::for_table(kTable3, 0);
         bad.wrong_checksum = true;
         m.firmware.dmi_export(bad.bytes(), kTable3.bytes());
       },
       {{SMBIOS_SOURCE_BIOS_WINDOW, SMBIOS_TRIAL_ABOVE_4GIB, 0, 0xF0000},
        {SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_TRIAL_ABOVE_4GIB, 0, kEfiWindow3},
        {SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_TRIAL_BAD_ENTRY_POINT, 0, 0}}},
      {"an export whose table file is short",
       [](FirmwareMachine& m) {
         Bytes table = kTable2.bytes();
         for (int i = 0; i < 3; ++i) table.pop_back();  // three bytes short
         m.firmware.dmi_export(EntryPoint2::for_table(kTable2, 0).bytes(), table);
       },
       {{SMBIOS_SOURCE_BIOS_WINDOW, SMBIOS_TRIAL_NO_ENTRY_POINT, 0, 0xF0000},
        {SMBIOS_SOURCE_EFI_TABLE_ADDRESS, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE, SMBIOS_TRIAL_NOT_OPENED, ENOENT, 0},
        {SMBIOS_SOURCE_KERNEL_DMI_EXPORT, SMBIOS_TRIAL_BAD_TABLE, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    c.build(m);
    ASSERT_EQ(SMBIOSAttach(), -1);
    SMBIOSSourceTrial trials[8] = {};
    u32 count = 8;
    EXPECT_EQ(SMBIOSGetTableSource(trials, &count), static_cast<u32>(SMBIOS_SOURCE_NONE));
    ASSERT_EQ(count, c.trials.size());
    for (u32 i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(trials[i].source, c.trials[i].source);
      EXPECT_EQ(trials[i].outcome, c.trials[i].outcome);
      EXPECT_EQ(trials[i].osError, c.trials[i].osError);
      EXPECT_EQ(trials[i].address, c.trials[i].address);
    }
    EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
  }
}

TEST(TablesSources, QueryStoresNoMoreThanItsRoomAndCountsAll) {
  FirmwareMachine m;
  m.firmware.dmi_export(EntryPoint3::for_table(kTable3, 0).bytes(), kTable3.bytes());
  ASSERT_EQ(SMBIOSAttach(), 0);
  SMBIOSSourceTrial trials[2] = {};
  SMBIOSSourceTrial untouched{0xAA, 0xBB, 0xCC, 0xDD};
  trials[1] = untouched;
  u32 count = 1;
  EXPECT_EQ(SMBIOSGetTableSource(trials, &count), static_cast<u32>(SMBIOS_SOURCE_KERNEL_DMI_EXPORT));
  EXPECT_EQ(count, 4u);  // window, EFI table, device file, export
  EXPECT_EQ(trials[0].source, static_cast<u32>(SMBIOS_SOURCE_BIOS_WINDOW));
  EXPECT_EQ(trials[1].source, untouched.source);
  // One pointer alone asks only for the source.
  EXPECT_EQ(SMBIOSGetTableSource(trials, nullptr), static_cast<u32>(SMBIOS_SOURCE_KERNEL_DMI_EXPORT));
  count = 0;
  EXPECT_EQ(SMBIOSGetTableSource(nullptr, &count), static_cast<u32>(SMBIOS_SOURCE_KERNEL_DMI_EXPORT));
  EXPECT_EQ(count, 0u);
}

// A 64-bit table ends at its end-of-table structure, or at the maximum size
// when it has none; the bytes after either are not structures.
TEST(TablesSources, Smbios3TableEndsAtEndOfTableOrMaximumSize) {
  struct Case {
    const char* name;
    bool endOfTable;
    u16 extra;  // bytes beyond the structures, inside the maximum size
    u16 structs;
  };
  for (const Case& c : {Case{"end-of-table before the maximum size", true, 40, 0},
                        Case{"no end-of-table: the maximum size", false, 0, 0}}) {
    SCOPED_TRACE(c.name);
    SmbiosTable table;
    table.add(ktr::sim::bios_information("Quon", "1.2.3")).add(ktr::sim::system_information("Quon", "S3"));
    if (c.endOfTable) table.end_of_table();
    Bytes bytes = table.bytes();
    Bytes file = bytes;
    // Trailing bytes that would walk as a structure of type 0xEE.
    for (u16 i = 0; i < c.extra; ++i) file.push_back(i == 0 ? 0xEE : 0x08);
    for (bool fromExport : {false, true}) {
      SCOPED_TRACE(fromExport ? "DMI export" : "memory");
      FirmwareMachine m;
      EntryPoint3 ep = EntryPoint3::for_table(table, fromExport ? 0 : 0x90000);
      ep.table_max_size = static_cast<uint32_t>(file.size());
      if (fromExport) {
        m.firmware.dmi_export(ep.bytes(), file);
      } else {
        m.firmware.bytes(0xF0100, ep.bytes());
        m.firmware.bytes(0x90000, file);
      }
      ASSERT_EQ(SMBIOSAttach(), 0);
      EXPECT_EQ(m.records().smbiosInfo.structTableLength, bytes.size());
      EXPECT_EQ(m.records().smbiosInfo.numStructs, table.count());
    }
  }
}

// An export's routing and RCI reads find nothing: the export has neither.
TEST(TablesSources, DmiExportServesNoRoutingOrRciTable) {
  FirmwareMachine m;
  m.firmware.dmi_export(EntryPoint2::for_table(kTable2, 0).bytes(), kTable2.bytes());
  m.firmware.pir_device_file(ktr::sim::PirTable{}.bytes());
  ASSERT_EQ(SMBIOSAttach(), 0);
  u8 buffer[32];
  EXPECT_EQ(SMBIOSPciIrqTableRead(0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(SMBIOSRciTableRead(0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(SMBIOSRciTableWrite(0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(m.records().smbiosInfo.pciIrqTablePresent, FALSE);
  EXPECT_EQ(m.records().rciInfo.rciPresent, FALSE);
}

}  // namespace
