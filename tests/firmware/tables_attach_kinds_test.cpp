// SMBIOSAttach on each kind of machine: tables in the BIOS window, at the
// address of the EFI system table, in the firmware device files of a VMware
// ESX host or of another host, with 2.x and 3.x entry points.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include <cerrno>
#include <cstring>

#include "firmware/efi_systab.h"
#include "firmware/firmware_bytes.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::sim::EntryPoint2;
using ktr::sim::EntryPoint3;
using ktr::sim::SmbiosTable;
using ktr::testkit::FirmwareMachine;

SmbiosTable table_of(const char* product) {
  SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "1.0.0"))
      .add(ktr::sim::system_information("Quon", product))
      .add(ktr::sim::enclosure("Quon", "1"))
      .end_of_table();
  return table;
}

// A window without SMBIOS: the first memory scan fails and the EFI system
// table is consulted.
TEST(TablesAttachKinds, EfiSystemTableAddress) {
  FirmwareMachine m;
  m.firmware.efi_systab("ACPI20=0x7ff7e014\nSMBIOS=0x7FF40000\nMPS=0x9fc00\n");
  SmbiosTable table = table_of("E1");
  m.firmware.smbios(table, 0x7FF40000 + 0x20, 0x7FF50000);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_PHYSICAL_MEMORY);
  EXPECT_EQ(m.records().smbiosInfo.structTableAddress, 0x7FF50000u);
  EXPECT_EQ(m.records().smbiosInfo.numStructs, 4);
}

TEST(TablesAttachKinds, EfiSystemTableInProcWhenSysfsHasNone) {
  FirmwareMachine m;
  m.firmware.efi_systab("SMBIOS=0x7FF40000\n", true);
  m.firmware.smbios(table_of("E2"), 0x7FF40000, 0x7FF50000);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(m.records().smbiosInfo.structTableAddress, 0x7FF50000u);
}

// On hosts other than VMware ESX the smbios file is read from its start for
// the table too, so the entry point's own bytes are the table's first
// "structure" (type '_', formatted length 'S' = 0x53). The file laid out to
// be walked that way: the entry point, padding to 0x53 bytes, a double NUL,
// then the structures.
ktr::sim::Bytes file_from_start(ktr::sim::Bytes entryPoint, const SmbiosTable& table, size_t* length) {
  ktr::sim::Bytes file(0x53, 0);
  ktr::sim::Bytes body = table.bytes();
  *length = 0x53 + 2 + body.size();
  std::copy(entryPoint.begin(), entryPoint.end(), file.begin());
  file.push_back(0);
  file.push_back(0);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST(TablesAttachKinds, OtherHostDeviceFileWith2xEntryPointWalksByCount) {
  FirmwareMachine m(3);
  SmbiosTable table = table_of("D1");
  EntryPoint2 ep = EntryPoint2::for_table(table, 0xE0000);
  size_t length = 0;
  file_from_start(ep.bytes(), table, &length);
  ep.table_length = static_cast<uint16_t>(length);
  ep.structure_count = static_cast<uint16_t>(table.count() + 1);
  ktr::sim::Bytes file = file_from_start(ep.bytes(), table, &length);
  m.firmware.smbios_device_file(file);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_DEVICE_FILES);
  const SMBIOSTableInfo& info = m.records().smbiosInfo;
  EXPECT_EQ(info.structTableAddress, 0u);
  EXPECT_EQ(info.numStructs, 5);
  EXPECT_EQ(info.maxStructSize, ep.max_structure_size);
  EXPECT_EQ(info.largestStructSize, 0x55);
}

TEST(TablesAttachKinds, OtherHostDeviceFileShorterThanItsTableIs9) {
  FirmwareMachine m(3);
  SmbiosTable table = table_of("D2");
  m.firmware.smbios_device_file(EntryPoint2::for_table(table, 0).bytes());
  EXPECT_EQ(SMBIOSOSAttach(m.records().entryPoint, &m.records().smbiosInfo, &m.records().hostInfo,
                           &m.records().hostSysInfo, &m.records().rciInfo, nullptr),
            KTR_DATA_ERROR);
  EXPECT_EQ(SMBIOSAttach(), -1);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_NONE);
}

// VMware ESX: the entry point in the first 31 bytes of the smbios file, the
// table from offset 31, the routing table and the RCI table in their files.
TEST(TablesAttachKinds, VmkernelDeviceFiles) {
  FirmwareMachine m(4);
  SmbiosTable table = table_of("V1");
  EntryPoint2 ep = EntryPoint2::for_table(table, 0x12345678);
  m.firmware.smbios_device_file(ktr::sim::vmkernel_smbios_file(ep.bytes(), table));
  ktr::sim::PirTable pir;
  pir.slots = 3;
  m.firmware.pir_device_file(pir.bytes());
  ktr::sim::RciTable rci;
  ktr::sim::RciSubTable sub;
  sub.body = {1, 2, 3};
  rci.sub_tables = {sub};
  m.firmware.rci_device_file(rci.bytes());
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_DEVICE_FILES);
  const SMBIOSTableInfo& info = m.records().smbiosInfo;
  EXPECT_EQ(info.smbiosPresent, TRUE);
  EXPECT_EQ(info.structTableAddress, 31u);
  EXPECT_EQ(info.numStructs, 4);
  EXPECT_EQ(info.largestStructSize, table.largest_structure());
  EXPECT_EQ(info.pciIrqTablePresent, TRUE);
  EXPECT_EQ(info.pciIrqTableAddress, 0u);
  EXPECT_EQ(info.pciIrqTableSize, 80u);
  const RCITableInfo& rciInfo = m.records().rciInfo;
  EXPECT_EQ(rciInfo.rciPresent, TRUE);
  EXPECT_EQ(rciInfo.rciInvalid, FALSE);
  EXPECT_EQ(rciInfo.entryByte6, 0);
  EXPECT_EQ(rciInfo.tableAddress, 0u);
  EXPECT_EQ(rciInfo.subTableCount, 2);
  // The entry point copy carries the file offset of the table.
  EXPECT_EQ(ktr::fw::FirmwareBytes(m.records().entryPoint, 31).u32_at(24), 31u);
  // Table reads now go to the device files.
  std::vector<u8> bytes(table.length());
  ASSERT_EQ(SMBIOSSmbiosTableRead(31, bytes.data(), table.length()), 1u);
  EXPECT_EQ(bytes, table.bytes());
}

// A 64-bit entry point on a VMware ESX host carries no structure count: the
// walk goes by length, so the structures are counted and their largest size
// known.
TEST(TablesAttachKinds, VmkernelWith64BitEntryPointWalksByLength) {
  FirmwareMachine m(4);
  SmbiosTable table = table_of("V3");
  EntryPoint3 ep = EntryPoint3::for_table(table, 0x1'0000'0000ull);
  m.firmware.smbios_device_file(ktr::sim::vmkernel_smbios_file(ep.bytes(), table));
  ASSERT_EQ(SMBIOSAttach(), 0);
  const SMBIOSTableInfo& info = m.records().smbiosInfo;
  EXPECT_EQ(info.majorVersion, 3);
  EXPECT_EQ(info.minorVersion, 2);
  EXPECT_EQ(info.numStructs, 4);
  EXPECT_EQ(info.structTableLength, table.length());
  EXPECT_EQ(info.largestStructSize, table.largest_structure());
  EXPECT_EQ(info.maxStructSize, 27);  // the largest formatted area (system information)
  // Without routing and RCI files those parts are absent, not errors.
  EXPECT_EQ(info.pciIrqTablePresent, FALSE);
  EXPECT_EQ(m.records().rciInfo.rciPresent, FALSE);
  EXPECT_EQ(m.records().rciInfo.rciInvalid, FALSE);
}

// Another host with a 64-bit entry point in the device file: the table is
// read from the file's start and walked by length; the entry point's own
// bytes come first in it.
// The 64-bit entry point has no structure count: the walk goes by length
// and the table information carries the count it found.
TEST(TablesAttachKinds, OtherHostWith64BitEntryPointReadsTheFileFromItsStart) {
  FirmwareMachine m(3);
  SmbiosTable table = table_of("L3");
  EntryPoint3 ep;
  size_t length = 0;
  file_from_start(ep.bytes(), table, &length);
  ep.table_max_size = static_cast<uint32_t>(length);
  ktr::sim::Bytes file = file_from_start(ep.bytes(), table, &length);
  m.firmware.smbios_device_file(file);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_DEVICE_FILES);
  const SMBIOSTableInfo& info = m.records().smbiosInfo;
  EXPECT_EQ(info.majorVersion, 3);
  EXPECT_EQ(info.structTableAddress, 0u);
  EXPECT_EQ(info.numStructs, 5);
  EXPECT_EQ(info.structTableLength, file.size());
  EXPECT_EQ(info.maxStructSize, 0x53);
  EXPECT_EQ(info.largestStructSize, 0x55);
}

TEST(TablesAttachKinds, TwoByteSystemIdMachine) {
  FirmwareMachine m;
  m.firmware.smbios(table_of("T2"));
  m.firmware.text(0xF9000, "Quon System");
  ktr::sim::FirmwareImage::BiosIdArea area;
  area.two_byte_id = 0x0A5B;
  area.extension = {0x07};
  m.firmware.bios_id_area(area);
  ASSERT_EQ(SMBIOSAttach(), 0);
  const HostSysInfo& sys = m.records().hostSysInfo;
  EXPECT_EQ(sys.systemIdByte, 0xFE);
  EXPECT_EQ(sys.twoByteSystemId, 0x0A5B);
  EXPECT_EQ(sys.systemIdExtByte, 0x07);
  EXPECT_EQ(sys.familyCode, 1u);
  EXPECT_EQ(m.records().hostInfo.systemIdByte, 0xFE);
  EXPECT_EQ(m.records().hostInfo.makerSystem, TRUE);
  EXPECT_EQ(0, std::memcmp(m.context.hostSysInfo, &sys, sizeof sys));
}

TEST(TablesAttachKinds, NothingAnywhereIsMinusOne) {
  FirmwareMachine m;
  EXPECT_EQ(SMBIOSAttach(), -1);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_NONE);
}

TEST(TablesAttachKinds, FailedAttachLeavesTheAccessModeAsItWas) {
  FirmwareMachine m;
  m.firmware.smbios(table_of("A"));
  ASSERT_EQ(SMBIOSAttach(), 0);
  m.sim.machine.memory().clear(ktr::sim::kDefaultEntryPoint, 31);
  EXPECT_EQ(SMBIOSAttach(), -1);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_PHYSICAL_MEMORY);
  EXPECT_EQ(SMBIOSDetach(), 0);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_PHYSICAL_MEMORY);
}

TEST(TablesAttachKinds, ResultsOfAnEarlierAttachStayUntilOverwritten) {
  FirmwareMachine m;
  m.firmware.smbios(table_of("A"));
  ktr::sim::MpFloatingPointer pointer;
  pointer.features[0] = 5;
  m.firmware.bytes(0xF5F00, pointer.bytes());
  ASSERT_EQ(SMBIOSAttach(), 0);
  ASSERT_EQ(m.records().mpInfo.mpPresent, TRUE);
  m.sim.machine.memory().clear(0xF5F00, 16);
  ASSERT_EQ(SMBIOSAttach(), 0);
  // The MP table information is not cleared by an attach.
  EXPECT_EQ(m.records().mpInfo.mpPresent, TRUE);
  EXPECT_EQ(m.records().mpInfo.featureBytes1To4 & 0xFF, 5u);
}

// Without a user-mode device context the records stay with the discovery.
TEST(TablesAttachKinds, UpdateWithoutContextCopiesNothing) {
  FirmwareMachine m;
  m.firmware.smbios(table_of("U"));
  pUHCDG = nullptr;
  EXPECT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(m.records().smbiosInfo.numStructs, 4);
  EXPECT_EQ(m.context.smbiosTableInfo[0], 0);
  pUHCDG = &m.context;
  UpdateGlobalSMBIOSData(nullptr, nullptr, &m.records().smbiosInfo, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, std::memcmp(m.context.smbiosTableInfo, &m.records().smbiosInfo, sizeof(SMBIOSTableInfo)));
  EXPECT_EQ(m.context.hostInfo[0], 0);
}

}  // namespace
