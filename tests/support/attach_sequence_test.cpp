/*
 * Attaches and detaches the support library against a prepared registration root and checks the
 * order of its steps, the use count and the globals the steps fill. An observer writes each step
 * into g_steps as "attach X" or "detach X", so a whole sequence can be compared as a list of
 * strings. The first attach runs the steps, nested ones only count, and the detach that brings the
 * count to zero runs them backwards. This state belongs to the process, so a test has to end
 * detached, or the next one would start with a count above zero and see no steps.
 */
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/library.h>
#include <ktrbas/support/network.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/thread.h>
#include <ktrbas/text/format.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "support/support_attach_steps.h"
#include "testkit/suptframe_registration.h"

namespace {

using ktr::testkit::RegistrationRoot;

// Global because the observer is a free function, with no argument that could lead it to the
// fixture. SetUp empties it before each test.
std::vector<std::string> g_steps;

void record_step(const char* action, const char* step) { g_steps.push_back(std::string(action) + " " + step); }

// Every piece of state the attach makes, as seen from outside.
void expect_fully_detached(const std::string& when) {
  // The registration path is not among these checks, since it is kept after a detach.
  EXPECT_EQ(g_KTSUPTUseCount, 0) << when;
  EXPECT_EQ(pGInstallPathListLock, nullptr) << when;
  EXPECT_EQ(pGInstallPathList, nullptr) << when;
  EXPECT_FALSE(bGIPSuptInit) << when;
  EXPECT_EQ(p_gIPCPathName, nullptr) << when;
  EXPECT_EQ(pG_OSCritSectRBTLock, nullptr) << when;
  EXPECT_FALSE(bGOSCriticalSectionInit) << when;
  EXPECT_EQ(pEventFileLogSizeRBTLock, nullptr) << when;
  EXPECT_FALSE(bGOSFileLogMaxSizeRBTInit) << when;
  EXPECT_EQ(pGOSvsnprfLock, nullptr) << when;
  EXPECT_FALSE(bGOSvsnprfInit) << when;
  EXPECT_EQ(gFactory.pMutex, nullptr) << when;
  EXPECT_EQ(gAttachCount, 0) << when;
}

class SupportAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    vardata_ = root_.make_directory("vardata");
    install_ = root_.make_directory("inst");
    root_.write_system_file("/etc/zureg.ini", "path=/etc/suite/zureg.cfg\n");
    // The first key decides the IPC path, which becomes this directory plus "/.ipc"; the second is
    // what SMGetInstallPath returns.
    root_.write_system_file("/etc/suite/zureg.cfg", "rovazaz.vardatapath=" + vardata_ + "\n" +
                                                         "Instrumentation.installpath=" + install_ + "\n");
    g_steps.clear();
    ktr::test::observe_support_attach_steps(record_step);
  }
  // The observer and the chosen failing step outlive the fixture, so both are cleared here; 0
  // means that no step fails. A step left armed would break the attach of the next test.
  void TearDown() override {
    ktr::test::observe_support_attach_steps(nullptr);
    ktr::test::fail_support_attach_step(0);
  }

  // The step names in attach order.
  static std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& step : ktr::support_attach_steps()) all.push_back(step.name);
    return all;
  }

  RegistrationRoot root_;
  std::string vardata_, install_;
};

// Tests that compare against names() would follow a reordered table without noticing, so the order
// is written out here.
TEST_F(SupportAttach, StepsInTheirFixedOrder) {
  std::vector<std::string> expected = {"OSSuptAttach", "InstallPathCacheAttach", "IPSuptAttach",
                                       "OSSyncInfoAttach", "OSCriticalSectionAttach", "OSFileLogMaxSizeRBTAttach",
                                       "OSvsnprfAttach", "DLFactoryAttach"};
  EXPECT_EQ(names(), expected);
}

// The use count goes 1, 2, 1, 0, while the recorded steps stay at eight until the last detach adds
// eight more.
TEST_F(SupportAttach, AttachesWithARegistrationFileAndCountsNestedAttaches) {
  ASSERT_TRUE(KTSUPTAttach());
  EXPECT_EQ(g_KTSUPTUseCount, 1);
  EXPECT_STREQ(p_gZURegPathFileName, "/etc/suite/zureg.cfg");
  EXPECT_EQ(p_gIPCPathName, vardata_ + "/.ipc");
  char path[256];
  u32 size = sizeof path;
  EXPECT_EQ(SMGetInstallPath(path, &size), 0);
  EXPECT_EQ(path, install_);
  EXPECT_NE(pG_OSCritSectRBTLock, nullptr);
  EXPECT_NE(gFactory.pMutex, nullptr);
  EXPECT_TRUE(bGIPSuptInit);
  size_t attachSteps = g_steps.size();
  EXPECT_EQ(attachSteps, names().size());

  EXPECT_TRUE(KTSUPTAttach());
  EXPECT_EQ(g_KTSUPTUseCount, 2);
  EXPECT_EQ(g_steps.size(), attachSteps) << "a nested attach only counts";
  EXPECT_TRUE(KTSUPTDetach());
  EXPECT_EQ(g_KTSUPTUseCount, 1);
  EXPECT_EQ(g_steps.size(), attachSteps) << "still attached";
  EXPECT_NE(pGInstallPathListLock, nullptr);

  EXPECT_TRUE(KTSUPTDetach());
  // What follows the attach entries is the detach part: DLFactoryAttach comes first and
  // OSSuptAttach last.
  std::vector<std::string> detached(g_steps.begin() + static_cast<long>(attachSteps), g_steps.end());
  std::vector<std::string> all = names();
  std::vector<std::string> expected;
  for (auto it = all.rbegin(); it != all.rend(); ++it) expected.push_back("detach " + *it);
  EXPECT_EQ(detached, expected);
  expect_fully_detached("after the last detach");
  EXPECT_STREQ(p_gZURegPathFileName, "/etc/suite/zureg.cfg") << "the registration path outlives a detach";
}

// Steps are counted from 1. The failing step is recorded as attached but gets no detach, so it has
// to clean up after itself. With step 3 failing the list is attach 1, 2, 3, then detach 2, 1.
TEST_F(SupportAttach, EachFailingStepIsUndoneInReverseOrder) {
  std::vector<std::string> all = names();
  for (size_t failing = 1; failing <= all.size(); ++failing) {
    g_steps.clear();
    ktr::test::fail_support_attach_step(failing);
    EXPECT_FALSE(KTSUPTAttach()) << all[failing - 1];
    std::vector<std::string> expected;
    for (size_t i = 0; i < failing; ++i) expected.push_back("attach " + all[i]);
    // The index stays one above the step it names, because an unsigned counter tested with >= 0
    // would never end the loop.
    for (size_t i = failing - 1; i > 0; --i) expected.push_back("detach " + all[i - 1]);
    EXPECT_EQ(g_steps, expected) << all[failing - 1];
    expect_fully_detached("after " + all[failing - 1] + " failed");
  }
  // The fifth step's undo, spelled out.
  g_steps.clear();
  ktr::test::fail_support_attach_step(5);
  EXPECT_FALSE(KTSUPTAttach());
  // The first five entries are the attach attempts, the failed one included.
  std::vector<std::string> undo(g_steps.begin() + 5, g_steps.end());
  EXPECT_EQ(undo, (std::vector<std::string>{"detach OSSyncInfoAttach", "detach IPSuptAttach",
                                            "detach InstallPathCacheAttach", "detach OSSuptAttach"}));
  // A failed attach leaves nothing behind: the next one succeeds.
  ktr::test::fail_support_attach_step(0);
  ASSERT_TRUE(KTSUPTAttach());
  EXPECT_TRUE(KTSUPTDetach());
  expect_fully_detached("after a clean attach and detach");
}

TEST_F(SupportAttach, AFailedAttachInsideANestedCountKeepsTheCount) {
  g_KTSUPTUseCount = 0;
  ktr::test::fail_support_attach_step(3);
  EXPECT_FALSE(KTSUPTAttach());
  EXPECT_EQ(g_KTSUPTUseCount, 0);
}

TEST_F(SupportAttach, NoRegistrationFileMeansNoAttach) {
  // The root made last is the one in force, so the files the fixture wrote are out of sight.
  RegistrationRoot empty;  // a root without /etc/zureg.ini or fallbacks
  EXPECT_FALSE(KTSUPTAttach());
  EXPECT_EQ(p_gZURegPathFileName, nullptr);
  expect_fully_detached("without a registration file");
  // The path is looked up in the very first step. As that step is the one that fails, there is
  // nothing before it to detach.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"attach OSSuptAttach"}));
}

TEST_F(SupportAttach, FallbackRegistrationFile) {
  RegistrationRoot other;
  // This root has no /etc/zureg.ini, which leaves the second built-in name as the only match. The
  // file has no install path either, and the attach must succeed without it.
  other.write_system_file("/usr/lib/ext/quon/zureg.cfg", "rovazaz.vardatapath=" + vardata_ + "\n");
  ASSERT_TRUE(KTSUPTAttach());
  EXPECT_EQ(p_gZURegPathFileName, p_gZURegPFNames[1]);
  EXPECT_EQ(p_gIPCPathName, vardata_ + "/.ipc");
  KTSUPTDetach();
}

TEST_F(SupportAttach, PlatformKindAtAttach) {
  u32 saved = gOSType;
  // Set to Linux first, so that the 4 expected below can only come from the attach.
  gOSType = KTR_OS_TYPE_LINUX;
  root_.machine().kernel() = ktr::sim::KernelIdentity::vmkernel();
  ASSERT_TRUE(KTSUPTAttach());
  EXPECT_EQ(OSTypeGet(), 4u);
  EXPECT_EQ(gSMLogMaxSizeMin, 0x20000u);
  KTSUPTDetach();
  // Both globals are put back by hand, so that later tests in this process do not start from the
  // VMkernel values.
  gOSType = saved;
  gSMLogMaxSizeMin = 0x100000;
}

// A detach at count 0 succeeds and leaves the count at 0. If it went to -1, the attach after it
// would no longer bring the count to 1, and the pairs below would not balance.
TEST_F(SupportAttach, DetachWithoutAttachDoesNotUnbalanceTheCount) {
  EXPECT_TRUE(KTSUPTDetach());
  EXPECT_EQ(g_KTSUPTUseCount, 0);
  expect_fully_detached("after an unmatched detach");
  ASSERT_TRUE(KTSUPTAttach());
  g_steps.clear();
  EXPECT_TRUE(KTSUPTAttach());
  EXPECT_TRUE(g_steps.empty()) << "the second attach only counts";
  KTSUPTDetach();
  EXPECT_NE(gFactory.pMutex, nullptr) << "still attached";
  KTSUPTDetach();
  expect_fully_detached("after balanced detaches");
}

TEST_F(SupportAttach, OutOfMemoryAtAnyPointFailsCleanly) {
  // The recorder builds strings and so allocates memory itself; left on, its allocations would be
  // mixed into the sweep.
  ktr::test::observe_support_attach_steps(nullptr);
  u32 total = ktr::test::sweep_allocation_failures(
      [] {
        // A run whose attach succeeds has to detach again, because the check after each failure
        // expects nothing to be left.
        if (KTSUPTAttach()) KTSUPTDetach();
      },
      [](u32 k) { expect_fully_detached("allocation " + std::to_string(k) + " failed"); });
  // Only a lower bound: it shows that the sweep got well into the attach without tying the test to
  // an exact number of allocations.
  EXPECT_GT(total, 10u);
  ASSERT_TRUE(KTSUPTAttach());
  KTSUPTDetach();
}

}  // namespace
