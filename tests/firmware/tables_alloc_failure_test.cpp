// Out of memory at every allocation of the discovery: the specified status
// or the part skipped, and nothing leaked (the sanitizer build checks).
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include "firmware/memory_scan.h"
#include "support/alloc_fault.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::sim::EntryPoint2;
using ktr::sim::SmbiosTable;
using ktr::testkit::FirmwareMachine;

SmbiosTable table() {
  SmbiosTable t;
  t.add(ktr::sim::system_information("Quon", "Z")).end_of_table();
  return t;
}

ktr::sim::RciTable rci_table() {
  ktr::sim::RciTable rci;
  ktr::sim::RciSubTable sub;
  sub.body.assign(64, 3);
  rci.sub_tables = {sub};
  return rci;
}

TEST(TablesAllocFailure, MemoryScan) {
  FirmwareMachine m;
  m.firmware.smbios(table());
  m.firmware.rci(rci_table(), 0x7000000, ktr::sim::RciEntry{}, 0xF4000);
  // In order: the window, the adapter-ROM buffer (no model in the window),
  // the structure table (its entry point comes first in the window), the RCI
  // header buffer and its enlargement to the whole table.
  struct Expected {
    s32 status;
    bool rciWhole;
  };
  const Expected expected[] = {{KTR_OUT_OF_MEMORY, false}, {0, true}, {KTR_FAILED, true}, {0, false}, {0, false}};
  u32 k = 0;  // the allocation that fails in this run
  u32 made = ktr::test::sweep_allocation_failures(
      [&] {
        ++k;
        ktr::testkit::reset_discovery();
        s32 status = ktr::fw::ScanFirmwareSegment(0xF0000);
        bool rciWhole = m.records().rciInfo.rciPresent == TRUE && m.records().rciInfo.rciInvalid == FALSE;
        Expected want = ktr::test::allocation_failure_delivered() && k <= 5 ? expected[k - 1] : Expected{0, true};
        EXPECT_EQ(status, want.status) << "allocation " << k;
        EXPECT_EQ(rciWhole, want.rciWhole) << "allocation " << k;
      },
      [](u32) {});
  EXPECT_EQ(made, 5u);
}

// With an EFI system table the attach scans the window a second time, so
// one failed allocation in the first scan is made good.
TEST(TablesAllocFailure, AttachRecoversThroughTheSecondScan) {
  FirmwareMachine m;
  m.firmware.smbios(table());
  m.firmware.efi_systab("ACPI=0x1\n");
  ktr::test::sweep_allocation_failures([&] { EXPECT_EQ(SMBIOSAttach(), 0); }, [](u32) {});
}

TEST(TablesAllocFailure, VmkernelDeviceFiles) {
  FirmwareMachine m(4);
  SmbiosTable t = table();
  m.firmware.smbios_device_file(ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(t, 0).bytes(), t));
  m.firmware.pir_device_file(ktr::sim::PirTable{}.bytes());
  m.firmware.rci_device_file(rci_table().bytes());
  auto& r = m.records();
  u32 k = 0;
  u32 made = ktr::test::sweep_allocation_failures(
      [&] {
        ++k;
        ktr::testkit::reset_discovery();
        s32 status = SMBIOSOSAttach(r.entryPoint, &r.smbiosInfo, &r.hostInfo, &r.hostSysInfo, &r.rciInfo, nullptr);
        if (!ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(status, 0);
          EXPECT_EQ(r.smbiosInfo.pciIrqTablePresent, TRUE);
          EXPECT_EQ(r.rciInfo.rciPresent, TRUE);
        } else if (k == 1) {
          EXPECT_EQ(status, KTR_OUT_OF_MEMORY);
        } else {
          // The routing buffer (2) or the RCI buffer (3): only that part is missing.
          EXPECT_EQ(status, 0);
          EXPECT_EQ(r.smbiosInfo.smbiosPresent, TRUE);
          EXPECT_EQ(r.smbiosInfo.pciIrqTablePresent, k == 2 ? FALSE : TRUE);
          EXPECT_EQ(r.rciInfo.rciPresent, k == 3 ? FALSE : TRUE);
        }
      },
      [](u32) {});
  EXPECT_EQ(made, 3u);
}

}  // namespace
