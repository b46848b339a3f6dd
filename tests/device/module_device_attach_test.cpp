/*
 * Checks how the module's device is attached on first use, undone after a failure and closed.
 * Loading the module with attach_module does not open the device; the first call that needs it
 * does, by opening a device file or settling for handle 2, building the user-mode context and
 * publishing the dispatcher. The outcome is kept in process-wide globals, among them pMHCDG,
 * pUHCDG and modDeviceStateG, which the tests inspect directly. A failed attach has to put them
 * back to the detached state, since that is what lets the next call try again.
 */
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/firmware/bios.h>
#include <ktrbas/device/module.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "sim/base_driver.h"
#include "support/alloc_fault.h"
#include "testkit/devframe_machine.h"

namespace {

using ktr::sim::BaseDriver;
using ktr::testkit::DevframeMachine;

// Checks a finished attach: the state, the handle in the module record, and the context with its
// dispatcher. A failed ASSERT leaves only this helper, so the calling test goes on after it.
void expect_user_mode_open(s32 expectedHandle) {
  EXPECT_EQ(modDeviceStateG, FERX_STATE_ATTACHED);
  ASSERT_NE(pMHCDG, nullptr);
  EXPECT_EQ(pMHCDG->deviceHandle, expectedHandle);
  EXPECT_EQ(GetModuleDeviceHandle(), expectedHandle);
  EXPECT_EQ(pfnUHDeviceIOControlG, &UHBASDeviceIoControl);
  ASSERT_NE(pUHCDG, nullptr);
  EXPECT_EQ(UFERXObjHeaderGet(), pUHCDG);
  EXPECT_EQ(pUHCDG->header.flags, 0x22);
  EXPECT_EQ(pUHCDG->header.totalSize, 416u);
  EXPECT_EQ(pUHCDG->header.pfnLowerIoControl, &UMLXDeviceIoControl) << "the SMI and update back end below";
}

// The module record outlives the device, so it may still exist here, with its handle reset to -1.
// The context and the dispatcher pointer must be gone. The state variable is not checked, because
// closing alone is not expected to change it.
void expect_device_closed() {
  EXPECT_EQ(pfnUHDeviceIOControlG, nullptr);
  EXPECT_EQ(pUHCDG, nullptr);
  EXPECT_EQ(UFERXObjHeaderGet(), nullptr);
  if (pMHCDG != nullptr) {
    EXPECT_EQ(pMHCDG->deviceHandle, -1);
  }
}

TEST(ModuleDeviceAttach, UserModeWithoutDeviceFilesKeepsHandle2AndNeverClosesIt) {
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  // Handle 2 is the process's standard error. It stands in when no device file can be opened, so
  // the attach still succeeds.
  expect_user_mode_open(2);
  u8 version[2] = {};
  ASSERT_TRUE(KTRBASDriverVersion(version)) << "served by the library's own dispatcher";
  EXPECT_EQ(version[0], 9);
  EXPECT_EQ(version[1], 31);
  // Closing must recognise handle 2 as borrowed. The fcntl call below asks the real process, where
  // a closed descriptor would give -1.
  EXPECT_TRUE(KTRBASClose(pMHCDG));
  expect_device_closed();
  EXPECT_NE(::fcntl(2, F_GETFD), -1) << "descriptor 2 is not the library's to close";
}

TEST(ModuleDeviceAttach, UserModeOpensTheOldDeviceNodeFirst) {
  DevframeMachine sim;
  BaseDriver driver(sim.machine);
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  ASSERT_NE(pMHCDG, nullptr);
  s32 handle = pMHCDG->deviceHandle;
  EXPECT_NE(handle, 2);
  EXPECT_NE(handle, -1);
  expect_user_mode_open(handle);
  EXPECT_EQ(sim.machine.open_descriptors(), 1u);
  EXPECT_TRUE(KTRBASClose(pMHCDG));
  expect_device_closed();
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

TEST(ModuleDeviceAttach, UserModeFallsBackToTheSmiDataFile) {
  DevframeMachine sim;
  BaseDriver::Options options;
  // Leaves only the SMI data file to open, so a valid descriptor shows that the fallback was used.
  options.device_node = false;
  BaseDriver driver(sim.machine, options);
  ASSERT_TRUE(sim.attach_module());
  // Called directly, without a module attach. The caller owns the descriptor and returns it
  // through UMREVUVODetach.
  s32 descriptor = UMREVUVOAttach();
  ASSERT_NE(descriptor, -1);
  EXPECT_EQ(sim.machine.open_descriptors(), 1u);
  UMREVUVODetach(descriptor);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
  // The node refused twice and the data file once: the second data-file try opens.
  BaseDriver both(sim.machine);
  sim.machine.faults().fail_open(BaseDriver::kDeviceNode, EBUSY, ktr::sim::Repeat::always);
  sim.machine.faults().fail_open(BaseDriver::kSmiData, EBUSY);
  descriptor = UMREVUVOAttach();
  EXPECT_NE(descriptor, -1);
  UMREVUVODetach(descriptor);
  // With both files refusing for good, the tries run out and the result is -1.
  sim.machine.faults().fail_open(BaseDriver::kSmiData, EBUSY, ktr::sim::Repeat::always);
  EXPECT_EQ(UMREVUVOAttach(), -1);
  sim.machine.faults().clear();
  // Neither value stands for a file opened here: -1 is a failed attach and 2 is standard error.
  // Both must be accepted and leave nothing to close.
  UMREVUVODetach(-1);
  UMREVUVODetach(2);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

TEST(ModuleDeviceAttach, FailedFirstAttachIsRetriedByTheNextCall) {
  DevframeMachine sim;
  BaseDriver driver(sim.machine);
  ASSERT_TRUE(sim.attach_module());
  // The user-mode device context (the allocation after the driver access
  // library's handle) cannot be made: the first call fails...
  ktr::test::fail_nth_allocation(2);
  u8 version[2] = {};
  EXPECT_FALSE(KTRBASAPIVersion(version));
  ktr::test::fail_nth_allocation(0);
  // The state has to return to detached. If it stayed attached, the next call would skip the
  // attach and work without a context.
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);
  expect_device_closed();
  EXPECT_EQ(sim.machine.open_descriptors(), 0u) << "the device file is closed again";
  // ...and the next one attaches in full.
  EXPECT_TRUE(KTRBASAPIVersion(version));
  EXPECT_EQ(version[0], 9);
  expect_user_mode_open(pMHCDG->deviceHandle);
}

TEST(ModuleDeviceAttach, WithoutFirmwareTablesTheAttachFailsUntilTheyAreThere) {
  // Starts the machine without firmware tables. The module still loads, and only the attach of the
  // device fails.
  DevframeMachine sim(false);
  BaseDriver driver(sim.machine);
  ASSERT_TRUE(sim.attach_module());
  EXPECT_FALSE(IsModuleDeviceAttached());
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);
  expect_device_closed();
  // Memory and port access are set up during the attach as well, so their context must be released
  // when a later step fails.
  EXPECT_EQ(pMIOCtxData, nullptr);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
  u8 major = 0, minor = 0;
  // Any call that needs the device starts another attach, and this one fails for the same reason.
  EXPECT_FALSE(KTRBASSMBIOSVersion(&major, &minor));

  sim.install_firmware();
  ASSERT_TRUE(KTRBASSMBIOSVersion(&major, &minor)) << "the next call attaches in full";
  EXPECT_EQ(major, 2);
  expect_user_mode_open(pMHCDG->deviceHandle);
  // The attach cached the tables' information in the module record.
  EXPECT_EQ(pMHCDG->smbiosTableInfo[0], 1) << "SMBIOS present";
  EXPECT_EQ(0, std::memcmp(pMHCDG->hostSysInfo, pUHCDG->hostSysInfo, sizeof pMHCDG->hostSysInfo));
  // The three start values are markers, so a field the call did not fill would stand out.
  u8 systemId = 0xEE;
  u16 twoByteId = 0xEEEE;
  u32 family = 0xEEEE;
  EXPECT_TRUE(KTRBASHostInfoEx(&systemId, &twoByteId, &family));
  // The system id is the first byte of the host information cached in the context.
  EXPECT_EQ(systemId, pUHCDG->hostSysInfo[0]);
  u32 bitmap = 0xDEAD;
  EXPECT_TRUE(KTRBASGetCPUNumPosBitmap(&bitmap));
  EXPECT_EQ(bitmap, pMHCDG->cpuNumPosBitmap);
  EXPECT_FALSE(KTRBASGetCPUNumPosBitmap(nullptr));
  char biosVersion[64] = {};
  ASSERT_TRUE(KTRBASBIOSVersion(biosVersion));
  EXPECT_STREQ(biosVersion, "A07");
  EXPECT_EQ(pUHCDG->biosUpdateSupport, SMBIOSUpdateBIOSImgSupport()) << "the update support flag of the attach";
  EXPECT_FALSE(KTRBASSMBIOSCommand(nullptr));
}

TEST(ModuleDeviceAttach, EveryAllocationFailureOfTheOpenUndoesIt) {
  DevframeMachine sim;
  BaseDriver driver(sim.machine);
  ASSERT_TRUE(sim.attach_module());
  // The first function runs with a different allocation failing each time, and the second checks
  // what is left after each failure.
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        if (IsModuleDeviceAttached()) {
          // A successful run must not influence the next one. Closing does not set the state back
          // by itself, so this is done by hand to make the next run attach again.
          KTRBASClose(pMHCDG);
          modDeviceStateG = FERX_STATE_DETACHED;
        }
      },
      [&](u32 k) {
        EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED) << k;
        expect_device_closed();
        EXPECT_EQ(sim.machine.open_descriptors(), 0u) << k;
        EXPECT_EQ(pMIOCtxData, nullptr) << k << ": memory and port access undone";
        // A non-zero result means that the lock cannot be taken, as expected once the attach has
        // released it.
        EXPECT_NE(PCIConfigSpaceLock(), 0) << k << ": no PCI lock left behind";
      });
  EXPECT_GE(allocations, 4u) << "the context, memory access, the PCI lock and the packet buffer";
}

TEST(ModuleDeviceAttach, SecondUserModeAttachIsRefused) {
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  UHBASDeviceContext* context = pUHCDG;
  ASSERT_NE(context, nullptr);
  // There is one context per process. A second attach returns null and leaves the first in place,
  // with its pointer and registration unchanged.
  EXPECT_EQ(UHBASAttach(pMHCDG, nullptr, 0x22), nullptr);
  EXPECT_EQ(pUHCDG, context);
  EXPECT_EQ(UFERXObjHeaderGet(), context);
}

TEST(ModuleDeviceAttach, CloseWithoutAnOpenDeviceAndNullRecords) {
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  // Closing what was never opened counts as success, while a null record is refused. The detach
  // calls below must likewise cope with having nothing to undo.
  EXPECT_TRUE(KTRBASClose(pMHCDG)) << "the kernel-driver side of a device never opened";
  EXPECT_FALSE(KTRBASOpen(nullptr));
  EXPECT_FALSE(KTRBASClose(nullptr));
  EXPECT_TRUE(FERXDeviceDetach());
  UHBASDetach();
}

TEST(ModuleDeviceAttach, BasDriverCmdNeedsADevice) {
  u8 request[84] = {};
  // No module is loaded yet, so there is nothing to attach and the command fails.
  EXPECT_EQ(BASDriverCmd(request, request), -1);
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  // This is the first call to need the device, so it attaches it. The zeroed buffer serves as
  // request and reply, and the major version 9 comes back in byte 20.
  EXPECT_EQ(BASDriverCmd(request, request), 0);
  EXPECT_EQ(request[20], 9);
  EXPECT_EQ(BASDriverCmd(nullptr, request), -1);
  // A function the dispatcher refuses: the driver status becomes -1.
  std::memset(request, 0, sizeof request);
  request[16] = 2;
  // Byte 8 gets a value first, so the -1 read below from bytes 8 to 11, lowest byte first, must
  // have been written by the call.
  request[8] = 0x55;
  EXPECT_EQ(BASDriverCmd(request, request), -1);
  EXPECT_EQ(static_cast<s32>(request[8] | request[9] << 8 | request[10] << 16 | request[11] << 24), -1);
  u8 hostInfo[13];
  // A refused command leaves the device attached and usable.
  EXPECT_TRUE(KTRBASHostInfo(hostInfo));
}

// A device node that takes its time to open, so that many first calls meet
// inside one attach; it notes what the attaching thread saw meanwhile.
class SlowNode final : public ktr::sim::SimFile {
 public:
  // Runs on the attaching thread in the middle of the attach. The query must answer at once there,
  // because waiting for the attach to finish would block the thread on itself.
  int check_open(int) override {
    opens.fetch_add(1);
    attachedInside.store(IsModuleDeviceAttached() == TRUE);
    // Keeps the attach open long enough for the other threads to arrive while it is unfinished.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }
  std::atomic<int> opens{0};
  std::atomic<bool> attachedInside{false};
};

TEST(ModuleDeviceAttach, FirstCallsOfManyThreadsWaitForOneAttach) {
  DevframeMachine sim;
  auto node = std::make_shared<SlowNode>();
  sim.machine.files().add(BaseDriver::kDeviceNode, node);
  ASSERT_TRUE(sim.attach_module());
  constexpr int kThreads = 16;
  // Start gate: each thread counts itself in and spins until all 16 are there, so that their first
  // calls fall together.
  std::atomic<int> ready{0};
  std::atomic<int> succeeded{0};
  std::atomic<int> sawNoContext{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      u8 version[2] = {};
      if (KTRBASAPIVersion(version) == TRUE && version[0] == 9) succeeded.fetch_add(1);
      // Returning before the attach finished would show no device context yet.
      if (pUHCDG == nullptr || pfnUHDeviceIOControlG != &UHBASDeviceIoControl) sawNoContext.fetch_add(1);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), kThreads);
  EXPECT_EQ(sawNoContext.load(), 0);
  // A thread that started an attach of its own would have opened the node again.
  EXPECT_EQ(node->opens.load(), 1) << "one attach for all threads";
  EXPECT_TRUE(node->attachedInside.load()) << "the attaching thread sees the device as attached";
}

}  // namespace
