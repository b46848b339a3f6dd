// The device-file attach's statuses and the table reads in both access
// modes.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include <cerrno>
#include <vector>

#include "firmware/device_file_io.h"
#include "support/alloc_fault.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::sim::EntryPoint2;
using ktr::sim::EntryPoint3;
using ktr::sim::SmbiosTable;
using ktr::testkit::FirmwareMachine;

// Runs SMBIOSOSAttach and the three table read functions on a simulated machine whose device files
// each test supplies. The number given to FirmwareMachine selects the host kind, and with it the
// path the attach takes. A test places files and injected faults first, then attaches, then
// compares the status and the machine's records. The last test skips the attach and sets the
// access mode directly, since that mode decides whether an offset means a memory address or a
// place in a file.
SmbiosTable small_table() {
  SmbiosTable table;
  table.add(ktr::sim::system_information("Quon", "S")).end_of_table();
  return table;
}

// The outputs are the machine's own records, so a test can look at m.records() after the call to
// see what the attach wrote.
s32 os_attach(FirmwareMachine& m) {
  auto& r = m.records();
  return SMBIOSOSAttach(r.entryPoint, &r.smbiosInfo, &r.hostInfo, &r.hostSysInfo, &r.rciInfo, nullptr);
}

TEST(TablesDeviceFiles, VmkernelStatuses) {
  SmbiosTable table = small_table();
  ktr::sim::Bytes good = ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(table, 0).bytes(), table);
  struct Case {
    const char* name;
    std::optional<ktr::sim::Bytes> file;
    s32 status;
  };
  EntryPoint2 bad = EntryPoint2::for_table(table, 0);
  bad.wrong_checksum = true;
  // 40 bytes hold the 31-byte entry point but end inside the table, so the entry point passes and
  // the table read comes up short.
  ktr::sim::Bytes cut(good.begin(), good.begin() + 40);
  // Three statuses are told apart: no file at all, a file too short for an entry point, and data
  // that was read but is wrong or incomplete.
  const Case cases[] = {
      {"good", good, 0},
      {"noFile", std::nullopt, KTR_NOT_PRESENT},
      {"shortEntryPoint", ktr::sim::Bytes(good.begin(), good.begin() + 20), KTR_FAILED},
      {"badEntryPoint", ktr::sim::vmkernel_smbios_file(bad.bytes(), table), KTR_DATA_ERROR},
      {"tableCut", cut, KTR_DATA_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m(4);
    // An empty optional leaves the device file absent, which is a different case from a file
    // without contents.
    if (c.file) m.firmware.smbios_device_file(*c.file);
    EXPECT_EQ(os_attach(m), c.status);
  }
}

TEST(TablesDeviceFiles, VmkernelSeekFailureIsMinusOne) {
  SmbiosTable table = small_table();
  FirmwareMachine m(4);
  m.firmware.smbios_device_file(ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(table, 0).bytes(), table));
  // The file itself is valid, so the injected seek error is the one thing that can make this
  // attach fail.
  m.sim.machine.faults().fail(ktr::sim::Call::lseek, ktr::fw::kSmbiosDeviceFile, EINVAL);
  EXPECT_EQ(os_attach(m), KTR_FAILED);
}

TEST(TablesDeviceFiles, OtherHostStatuses) {
  // One machine serves the whole test; each step puts new contents in the device file and attaches
  // again.
  FirmwareMachine m(5);
  EXPECT_EQ(os_attach(m), KTR_NOT_PRESENT);
  EntryPoint3 bad;
  bad.wrong_checksum = true;
  m.firmware.smbios_device_file(bad.bytes());
  EXPECT_EQ(os_attach(m), KTR_DATA_ERROR);
  // A 64-bit entry point whose length byte reaches past the 31 bytes held.
  EntryPoint3 longer;
  longer.length = 40;
  m.firmware.smbios_device_file(longer.bytes());
  EXPECT_EQ(os_attach(m), KTR_DATA_ERROR);
  // A file shorter than 31 bytes: the check sees only what was read.
  m.firmware.smbios_device_file(ktr::sim::Bytes{'_', 'S', 'M', '_'});
  EXPECT_EQ(os_attach(m), KTR_DATA_ERROR);
}

TEST(TablesDeviceFiles, TableBufferThatCannotBeAllocatedIs272) {
  for (u32 os : {3u, 4u}) {
    SCOPED_TRACE(os);
    SmbiosTable table = small_table();
    FirmwareMachine m(os);
    m.firmware.smbios_device_file(ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(table, 0).bytes(), table));
    // Armed after the machine and its file are set up, so that the first allocation to fail
    // belongs to the attach and not to the setup. The call with 0 afterwards ends the fault before
    // the next round builds its machine.
    ktr::test::fail_nth_allocation(1);
    EXPECT_EQ(os_attach(m), KTR_OUT_OF_MEMORY);
    ktr::test::fail_nth_allocation(0);
  }
}

TEST(TablesDeviceFiles, VmkernelRoutingAndRciFailuresOnlyEndTheirPart) {
  SmbiosTable table = small_table();
  ktr::sim::Bytes smbios = ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(table, 0).bytes(), table);
  ktr::sim::PirTable pir;
  ktr::sim::RciTable rci;
  ktr::sim::RciSubTable sub;
  sub.body = {4, 4};
  rci.sub_tables = {sub};
  struct Case {
    const char* name;
    ktr::sim::Bytes pir;
    ktr::sim::Bytes rci;
    booln pirPresent;
    booln rciPresent;
    booln rciInvalid;
  };
  ktr::sim::PirTable badPir = pir;
  badPir.wrong_checksum = true;
  ktr::sim::RciTable badRci = rci;
  badRci.wrong_checksum = true;
  ktr::sim::RciTable badHeader = rci;
  badHeader.first_word = 3;
  ktr::sim::Bytes pirBytes = pir.bytes();
  ktr::sim::Bytes rciBytes = rci.bytes();
  // The two RCI flags separate the failures. A bad sum over the whole table leaves it present but
  // invalid, a bad header makes it invalid and not present, and a file that ends after the 30-byte
  // header sets neither flag. The routing table has one flag, and its 32-byte header without the
  // slot counts as absent.
  const Case cases[] = {
      {"good", pirBytes, rci.bytes(), TRUE, TRUE, FALSE},
      {"badPirSum", badPir.bytes(), rci.bytes(), FALSE, TRUE, FALSE},
      {"pirHeaderOnly", ktr::sim::Bytes(pirBytes.begin(), pirBytes.begin() + 32), rci.bytes(), FALSE, TRUE, FALSE},
      {"notPir", ktr::sim::Bytes(48, 'x'), rci.bytes(), FALSE, TRUE, FALSE},
      {"badRciSum", pirBytes, badRci.bytes(), TRUE, TRUE, TRUE},
      {"badRciHeader", pirBytes, badHeader.bytes(), TRUE, FALSE, TRUE},
      {"rciHeaderOnly", pirBytes, ktr::sim::Bytes(rciBytes.begin(), rciBytes.begin() + 30), TRUE, FALSE,
       FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m(4);
    m.firmware.smbios_device_file(smbios);
    m.firmware.pir_device_file(c.pir);
    m.firmware.rci_device_file(c.rci);
    // The attach succeeds in every row, because the SMBIOS file is good; the flags below would
    // mean little after a failed attach.
    ASSERT_EQ(os_attach(m), 0);
    EXPECT_EQ(m.records().smbiosInfo.pciIrqTablePresent, c.pirPresent);
    EXPECT_EQ(m.records().rciInfo.rciPresent, c.rciPresent);
    EXPECT_EQ(m.records().rciInfo.rciInvalid, c.rciInvalid);
  }
}

TEST(TablesDeviceFiles, TableReadsByAccessMode) {
  FirmwareMachine m;
  m.sim.machine.memory().place(0x80000, std::string("memory-bytes"));
  m.firmware.smbios_device_file(ktr::sim::Bytes{'f', 'i', 'l', 'e', '-', 's', 'm', 'b'});
  m.firmware.pir_device_file(ktr::sim::Bytes{'f', 'i', 'l', 'e', '-', 'p', 'i', 'r'});
  m.firmware.rci_device_file(ktr::sim::Bytes{'f', 'i', 'l', 'e', '-', 'r', 'c', 'i'});
  char buffer[4] = {};
  using Read = u32 (*)(u32, void*, u32);
  // The order matches the strings in expected further down, which are looked up with the same
  // index.
  const Read reads[] = {SMBIOSSmbiosTableRead, SMBIOSPciIrqTableRead, SMBIOSRciTableRead};
  for (Read read : reads) EXPECT_EQ(read(0x80000, buffer, 4), 0u);  // no mode yet
  ktr::fw::set_smbios_access_mode(SMBIOS_ACCESS_PHYSICAL_MEMORY);
  for (Read read : reads) {
    ASSERT_EQ(read(0x80000, buffer, 4), 1u);
    EXPECT_EQ(std::string(buffer, 4), "memo");
  }
  // In this mode the first argument is a physical address, so the write changes the simulated
  // memory and leaves the RCI device file alone.
  ASSERT_EQ(SMBIOSRciTableWrite(0x80000, "MEMO", 4), 1u);
  EXPECT_EQ(m.sim.machine.memory().text(0x80000, 4), "MEMO");
  ktr::fw::set_smbios_access_mode(SMBIOS_ACCESS_DEVICE_FILES);
  const char* expected[] = {"-smb", "-pir", "-rci"};
  for (int i = 0; i < 3; ++i) {
    // Now the first argument is an offset in the table's own file: offset 4 of "file-smb" gives
    // "-smb".
    ASSERT_EQ(reads[i](4, buffer, 4), 1u);
    EXPECT_EQ(std::string(buffer, 4), expected[i]);
    // A transfer that cannot be whole fails.
    EXPECT_EQ(reads[i](6, buffer, 4), 0u);
  }
  ASSERT_EQ(SMBIOSRciTableWrite(0, "FILE", 4), 1u);
  ASSERT_EQ(SMBIOSRciTableRead(0, buffer, 4), 1u);
  EXPECT_EQ(std::string(buffer, 4), "FILE");
  // Writes follow the same rule as reads: a range past the end of the file is refused and does not
  // extend it.
  EXPECT_EQ(SMBIOSRciTableWrite(6, "FILE", 4), 0u);
  m.sim.machine.faults().fail_open(ktr::fw::kRciDeviceFile, EACCES);
  EXPECT_EQ(SMBIOSRciTableRead(0, buffer, 4), 0u);
  // Checked last so that it covers the short transfers and the failed open as well as the good
  // calls.
  EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
}

}  // namespace
