// A process's first hardware call attaches the device end to end, in user
// mode, on each kind of machine the firmware discovery tells apart: tables
// in the BIOS window, at the EFI system table's
// address, in the firmware device files of a VMware ESX host, and machines
// that name themselves by a system ID byte or a two-byte system ID.
#include <ktrbas/device/module.h>
#include <ktrbas/support/attach.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim/base_driver.h"
#include "sim/firmware_image.h"
#include "sim/kernel_identity.h"
#include "testkit/devframe_machine.h"
#include "testkit/devio_machine.h"

namespace {

using ktr::sim::BaseDriver;
using ktr::sim::EntryPoint2;
using ktr::sim::SmbiosTable;
using ktr::testkit::DevframeMachine;

SmbiosTable table_of(const char* product) {
  SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "A07"))
      .add(ktr::sim::system_information("Quon", product))
      .end_of_table();
  return table;
}

struct Kind {
  const char* name;
  std::function<void(DevframeMachine&)> build;
  u8 smbiosMajor;
  u8 systemId;       // 0: not checked
  u16 twoByteId;     // 0: not checked
};

TEST(ModuleFirstCallKinds, FirstHardwareCallAttachesEndToEnd) {
  const Kind kinds[] = {
      {"memory scan, 2.x entry point", [](DevframeMachine& m) { m.firmware.smbios(table_of("M1")); }, 2, 0, 0},
      {"EFI system table address",
       [](DevframeMachine& m) {
         m.firmware.efi_systab("SMBIOS=0x7FF40000\n");
         m.firmware.smbios(table_of("E1"), 0x7FF40000, 0x7FF50000);
       },
       2, 0, 0},
      {"VMware ESX device files",
       [](DevframeMachine& m) {
         m.machine.kernel() = ktr::sim::KernelIdentity::vmkernel();
         SmbiosTable table = table_of("V1");
         m.firmware.smbios_device_file(
             ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(table, 0x12345678).bytes(), table));
       },
       2, 0, 0},
      {"system ID byte",
       [](DevframeMachine& m) {
         m.firmware.smbios(table_of("S1"));
         m.firmware.system_id_byte(0x6C);
       },
       2, 0x6C, 0},
      {"two-byte system ID",
       [](DevframeMachine& m) {
         m.firmware.smbios(table_of("S2"));
         m.firmware.system_id_byte(0xFE);
         m.firmware.bios_id_area(0x0518);
       },
       2, 0xFE, 0x0518},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // The support attach sets the platform kind from the kernel's name and
    // never sets it back; later tests start from Linux again.
    ktr::testkit::OsTypeScope linux_again(3);
    DevframeMachine sim(false);
    BaseDriver driver(sim.machine);
    kind.build(sim);
    ASSERT_TRUE(sim.attach_module());
    EXPECT_EQ(pfnUHDeviceIOControlG, nullptr) << "the device is not opened at load";

    u8 major = 0, minor = 0;
    ASSERT_TRUE(KTRBASSMBIOSVersion(&major, &minor)) << "the first hardware call attaches";
    EXPECT_EQ(major, kind.smbiosMajor);
    EXPECT_TRUE(IsModuleDeviceAttached());
    EXPECT_NE(pUHCDG, nullptr) << "user mode";
    EXPECT_NE(GetModuleDeviceHandle(), -1);
    EXPECT_EQ(pMHCDG->smbiosTableInfo[0], 1) << "table information cached";

    u8 systemId = 0;
    u16 twoByteId = 0;
    u32 family = 0;
    ASSERT_TRUE(KTRBASHostInfoEx(&systemId, &twoByteId, &family));
    EXPECT_EQ(systemId, pUHCDG->hostSysInfo[0]) << "host system information cached";
    if (kind.systemId != 0) {
      EXPECT_EQ(systemId, kind.systemId);
    }
    if (kind.twoByteId != 0) {
      EXPECT_EQ(twoByteId, kind.twoByteId);
    }

    char version[64] = {};
    EXPECT_TRUE(KTRBASBIOSVersion(version));
    EXPECT_STREQ(version, "A07");
  }
}

}  // namespace
