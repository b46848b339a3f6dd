// The choice between the kernel driver and the user-mode path, with stand-ins
// for the driver access library. The loader finds "libktdiom.so" by its bare
// name, so each case runs again in a new process whose search path holds one
// stand-in variant.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/mptable.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/devframe_machine.h"
#include "testkit/devframe_rerun.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::DevframeMachine;
using ktr::testkit::in_rerun;
using ktr::testkit::rerun_with_library_path;

std::string variant(const char* name) { return std::string(KTDIOM_VARIANTS_DIR) + "/ktdiom_" + name; }

// The loader reads its search path only at start: outside the re-run, runs
// this test again in a fresh process that finds the named stand-in, checks
// its result and returns true; inside it, returns false and the test goes on.
bool ran_with_variant(const char* name) {
  if (in_rerun()) return false;
  EXPECT_EQ(rerun_with_library_path(variant(name)), 0);
  return true;
}

// What the stand-in saw, one call a line.
class DriverLog {
 public:
  DriverLog() : path_(dir_.file("driver.log")) { ::setenv("KTDIOM_LOG", path_.c_str(), 1); }
  ~DriverLog() { ::unsetenv("KTDIOM_LOG"); }
  std::string text() const { return ktr::testkit::read_file(path_); }

 private:
  ktr::testkit::TempDir dir_;
  std::string path_;
};

TEST(KernelDriverPath, WithoutTheLibraryTheUserModePathIsTaken) {
  FERXDeviceIoControlFN function = nullptr;
  EXPECT_EQ(KMDriverAttach(1, &function), -1);
  EXPECT_EQ(function, nullptr);
  KMDriverDetach(-1);
  KMDriverDetach(7);  // nothing held: nothing happens
}

TEST(KernelDriverPath, CompleteLibraryOpensTheKernelDriver) {
  if (ran_with_variant("full")) return;
  DriverLog log;
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  EXPECT_EQ(GetModuleDeviceHandle(), 7);
  ASSERT_NE(pfnUHDeviceIOControlG, nullptr);
  EXPECT_NE(pfnUHDeviceIOControlG, &UHBASDeviceIoControl);
  EXPECT_EQ(pUHCDG, nullptr);
  EXPECT_EQ(UFERXObjHeaderGet(), nullptr);
  u8 version[2] = {};
  ASSERT_TRUE(KTRBASDriverVersion(version)) << "answered by the driver";
  EXPECT_EQ(version[0], 4);
  EXPECT_EQ(version[1], 2);
  u8 hostInfo[13];
  EXPECT_FALSE(KTRBASHostInfo(hostInfo)) << "the stand-in refuses it";
  // The host system information the attach fetched from the driver.
  u8 systemId = 0;
  u16 twoByteId = 0;
  u32 family = 0;
  ASSERT_TRUE(KTRBASHostInfoEx(&systemId, &twoByteId, &family));
  EXPECT_EQ(systemId, 0xA5);
  EXPECT_EQ(twoByteId, 0x1234);
  EXPECT_EQ(family, 3u);
  // The stand-in refuses the MP table information: no table, so no processor map.
  u32 bitmap = 0;
  EXPECT_EQ(GetCPUNumPosBitmap(&bitmap), 0);
  EXPECT_EQ(bitmap, 1u);
  EXPECT_TRUE(KTRBASClose(pMHCDG));
  EXPECT_EQ(pMHCDG->deviceHandle, -1);
  EXPECT_EQ(pfnUHDeviceIOControlG, nullptr);
  // The attach asks for the host system, SMBIOS and MP table information.
  EXPECT_EQ(log.text(),
            "open /dev/RyvBASDev\nioctl 40046c07 20\nioctl 40046c07 21\nioctl 40046c07 23\n"
            "ioctl 40046c00 0\nioctl 40046c00 1\nclose 7\n");
}

TEST(KernelDriverPath, DevicePathByKind) {
  if (ran_with_variant("full")) return;
  DriverLog log;
  FERXDeviceIoControlFN function = nullptr;
  // The stand-in opens only the base driver's device; the others fail and
  // leave nothing behind.
  for (s32 kind : {2, 3, 4, 0, 5}) {
    EXPECT_EQ(KMDriverAttach(kind, &function), -1) << kind;
    EXPECT_EQ(function, nullptr) << kind;
  }
  s32 handle = KMDriverAttach(1, &function);
  EXPECT_EQ(handle, 7);
  EXPECT_NE(function, nullptr);
  KMDriverDetach(handle);
  KMDriverDetach(handle);  // the library is no longer held: nothing more
  EXPECT_EQ(log.text(),
            "open /dev/RyvRYV2Dev\nopen /dev/RyvIPMDev\nopen /dev/RyvTVMDev\nopen (null)\nopen (null)\n"
            "open /dev/RyvBASDev\nclose 7\n");
}

TEST(KernelDriverPath, LibraryWithoutIoControlFallsBackToUserMode) {
  if (ran_with_variant("no_io_control")) return;
  DriverLog log;
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  EXPECT_EQ(pfnUHDeviceIOControlG, &UHBASDeviceIoControl);
  EXPECT_NE(pUHCDG, nullptr);
  EXPECT_EQ(GetModuleDeviceHandle(), 2);
  EXPECT_EQ(log.text(), "") << "the device is not opened without the request function";
}

TEST(KernelDriverPath, DriverThatDoesNotOpenFallsBackToUserMode) {
  if (ran_with_variant("open_fails")) return;
  DriverLog log;
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  EXPECT_EQ(pfnUHDeviceIOControlG, &UHBASDeviceIoControl);
  u8 version[2] = {};
  ASSERT_TRUE(KTRBASDriverVersion(version));
  EXPECT_EQ(version[0], 9);
  EXPECT_EQ(version[1], 31);
  EXPECT_TRUE(KTRBASClose(pMHCDG));
  EXPECT_EQ(log.text(), "open /dev/RyvBASDev\n") << "no close for a device that never opened";
}

}  // namespace
