/*
 * Takes the module through attach and detach and reads the process-wide globals after each step. A
 * module attach makes one context record and counts the attaches; the device stays closed until a
 * call that needs it, such as IsModuleDeviceAttached or KTRBASAPIVersion, opens it. The last
 * detach closes the device and releases the record. All tests share these globals, so each one has
 * to find and leave the module detached.
 */
#include <ktrbas/device/module.h>
#include <ktrbas/support/attach.h>

#include <gtest/gtest.h>

#include "device/module_lifecycle.h"
#include "support/alloc_fault.h"
#include "testkit/devframe_machine.h"

namespace {

using ktr::testkit::DevframeMachine;

// Checks the full set of globals that a detached module has to leave cleared, the support layer's
// use count included. The text in when goes on each failure, because a failing line in this helper
// does not tell which caller or which sweep step it belongs to.
void expect_module_detached(const std::string& when) {
  EXPECT_EQ(modAttachStateG, FERX_STATE_DETACHED) << when;
  EXPECT_EQ(modAttachCountG, 0) << when;
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED) << when;
  EXPECT_EQ(pMHCDG, nullptr) << when;
  EXPECT_EQ(pCDHG, nullptr) << when;
  EXPECT_EQ(pfnUHDeviceIOControlG, nullptr) << when;
  EXPECT_EQ(pUHCDG, nullptr) << when;
  EXPECT_EQ(g_KTSUPTUseCount, 0) << when;
}

// Linking the static archive must not attach anything on its own: the
// constructor lives only in the shared library.
TEST(ModuleLifecycle, StaticArchiveStartsDetached) {
  // The later queries must also answer without an attach: handle -1, no export context, and
  // exiting reported as true.
  expect_module_detached("at start");
  EXPECT_EQ(GetModuleDeviceHandle(), -1);
  EXPECT_EQ(GetModuleECI(), nullptr);
  EXPECT_TRUE(IsModuleExiting());
  EXPECT_FALSE(IsModuleDeviceAttached());
  // A detached module never tries the device attach.
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);
}

// Follows the attach count through 1, 2, 1 and 0. Only the step from 0 makes the record and only
// the step back to 0 releases it.
TEST(ModuleLifecycle, AttachMakesTheContextRecordAndCountsNestedAttaches) {
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  EXPECT_EQ(modAttachStateG, FERX_STATE_ATTACHED);
  EXPECT_EQ(modAttachCountG, 1);
  ASSERT_NE(pMHCDG, nullptr);
  // Both globals point to the same record, so they have to be set and cleared together.
  EXPECT_EQ(pCDHG, pMHCDG);
  EXPECT_EQ(pMHCDG->deviceHandle, -1);
  EXPECT_NE(pMHCDG->pContextDataLock, nullptr);
  EXPECT_NE(pMHCDG->pDriverLoadLock, nullptr);
  // Two separate locks, so holding one does not take the other.
  EXPECT_NE(pMHCDG->pContextDataLock, pMHCDG->pDriverLoadLock);
  EXPECT_EQ(pMHCDG->cpuNumPosBitmap, 0u);
  EXPECT_EQ(pMHCDG->hostSysInfo[0], 0);
  EXPECT_FALSE(IsModuleExiting());
  u32* eci = GetModuleECI();
  ASSERT_EQ(eci, &pMHCDG->exportContext);
  EXPECT_EQ(*eci, 0u);
  // The device is not opened at load.
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);
  EXPECT_EQ(pfnUHDeviceIOControlG, nullptr);

  // The second attach must be paired with a detach of its own; the first of the two detaches below
  // leaves the record in place.
  ASSERT_TRUE(sim.attach_module());
  EXPECT_EQ(modAttachCountG, 2);
  EXPECT_EQ(g_KTSUPTUseCount, 1) << "a nested attach only counts";
  EXPECT_TRUE(ktr::module_detach());
  EXPECT_EQ(modAttachStateG, FERX_STATE_ATTACHED);
  EXPECT_NE(pMHCDG, nullptr);
  EXPECT_TRUE(ktr::module_detach());
  expect_module_detached("after the last detach");
  // The count stops at 0. If it went to -1, the next attach would not bring it to 1.
  EXPECT_TRUE(ktr::module_detach()) << "a detach too many changes nothing";
  EXPECT_EQ(modAttachCountG, 0);
}

// IsModuleDeviceAttached is more than a query here: on an attached module it opens the device. The
// single module detach must then undo both levels, since nothing closes the device separately.
TEST(ModuleLifecycle, DetachClosesAnOpenedDevice) {
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  ASSERT_NE(pUHCDG, nullptr);
  EXPECT_TRUE(ktr::module_detach());
  expect_module_detached("after detach");
}

// A plain SimMachine gives the attach no registration to find. The device entry points must then
// fail by their return values, without opening a device or running a shutdown command.
TEST(ModuleLifecycle, WithoutARegistrationFileNothingAttaches) {
  ktr::testkit::SimMachine sim;  // no "/etc/zureg.ini", no fallback files
  EXPECT_FALSE(ktr::module_attach());
  expect_module_detached("after a failed attach");
  // The 0xEE fill shows whether a failing call wrote to the caller's buffer.
  u8 version[2] = {0xEE, 0xEE};
  EXPECT_FALSE(KTRBASAPIVersion(version));
  EXPECT_FALSE(KTRBASDriverVersion(version));
  EXPECT_EQ(version[0], 0xEE);
  EXPECT_FALSE(IsModuleDeviceAttached());
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);
  // The APM entry points answer -1 and the shutdown 0.
  u8 command[16] = {};
  u32 capabilities = 0;
  EXPECT_EQ(KTRBASAPMCommand(command, sizeof command), -1);
  EXPECT_EQ(KTRBASAPMWriteWDAction(command), -1);
  EXPECT_EQ(KTRBASAPMHostControl(command), -1);
  EXPECT_EQ(KTRBASAPMInitializeQuery(&capabilities), -1);
  EXPECT_EQ(KTRBASOSShutdown(0, 1), 0u);
  EXPECT_TRUE(sim.machine.commands().commands().empty()) << "nothing was shut down";
  // A detach without an earlier attach succeeds and leaves the count at 0.
  EXPECT_TRUE(ktr::module_detach());
  EXPECT_EQ(modAttachCountG, 0);
}

// Repeats the attach with one allocation after another failing, and checks each time that nothing
// half-made is left behind.
TEST(ModuleLifecycle, EveryAllocationFailureLeavesTheModuleDetached) {
  DevframeMachine sim;
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] {
        // Once the attach succeeds it must be undone here, or its count would carry over into the
        // attach that follows the sweep.
        if (ktr::module_attach()) ktr::module_detach();
      },
      [&](u32 k) { expect_module_detached("allocation " + std::to_string(k) + " failing"); });
  EXPECT_GT(allocations, 2u);
  // A normal attach still works after all the failed ones.
  ASSERT_TRUE(sim.attach_module());
  EXPECT_EQ(modAttachStateG, FERX_STATE_ATTACHED);
}

// The lock calls return 0 on success. Without a context record there is no lock to take, so they
// return something else.
TEST(ModuleLifecycle, ContextLocksWorkOnlyWhileAttached) {
  EXPECT_NE(ModuleContextDataLock(), 0);
  EXPECT_NE(WDMDriverLoadLock(), 0);
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  EXPECT_EQ(ModuleContextDataLock(), 0);
  EXPECT_EQ(ModuleContextDataUnLock(), 0);
  EXPECT_EQ(WDMDriverLoadLock(), 0);
  EXPECT_EQ(WDMDriverLoadUnLock(), 0);
}

// Works on the record below the level of ktr::module_attach. The FERX attach and detach steps
// refuse to run while no record exists.
TEST(ModuleLifecycle, ContextRecordAllocAndFree) {
  ASSERT_EQ(pMHCDG, nullptr);
  EXPECT_FALSE(FERXModuleAttach());
  EXPECT_FALSE(FERXModuleDetach());
  EXPECT_FALSE(FERXDeviceAttach());
  EXPECT_FALSE(FERXDeviceDetach());
  FERXModuleContextData* record = FERXContextDataAlloc();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(FERXContextDataAlloc(), record) << "one record per process";
  // Fills two fields with values so that the zeros below can only come from FERXModuleAttach,
  // which resets a record that already exists.
  record->cpuNumPosBitmap = 0xFF;
  record->hostSysInfo[0] = 0x42;
  EXPECT_TRUE(FERXModuleAttach());
  EXPECT_EQ(record->cpuNumPosBitmap, 0u);
  EXPECT_EQ(record->hostSysInfo[0], 0);
  // This record lives on the stack, so the free has to compare the pointer with the current record
  // before it releases anything.
  FERXModuleContextData other{};
  FERXContextDataFree(&other);
  EXPECT_EQ(pMHCDG, record) << "freeing another record does nothing";
  FERXContextDataFree(nullptr);
  EXPECT_EQ(pMHCDG, record);
  FERXContextDataFree(record);
  EXPECT_EQ(pMHCDG, nullptr);
}

// The three single-number calls answer from a detached module, while KTRBASAPIVersion needs the
// device and attaches it.
TEST(ModuleLifecycle, VersionNumbersNeedNoAttach) {
  EXPECT_EQ(KTRBASAPIGetMajorVersion(), 9u);
  EXPECT_EQ(KTRBASAPIGetMinorVersion(), 3u);
  EXPECT_EQ(KTRBASAPIGetRevision(), 1u);
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);
  DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  u8 version[2] = {};
  ASSERT_TRUE(KTRBASAPIVersion(version));
  EXPECT_EQ(version[0], 9);
  // The second byte joins minor version and revision as decimal digits: 3 * 10 + 1 = 31.
  EXPECT_EQ(version[1], 31);
  EXPECT_EQ(modDeviceStateG, FERX_STATE_ATTACHED) << "the version call attaches the device";
  EXPECT_FALSE(KTRBASAPIVersion(nullptr));
  EXPECT_EQ(GetLastError(), -1);
}

}  // namespace
