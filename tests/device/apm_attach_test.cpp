// APMAttach and APMDetach: the mutex, the SMI buffer and the capability query
// decide whether the process gets an APM context.
#include <ktrbas/device/apm.h>

#include <gtest/gtest.h>

#include <vector>

#include "device/apm_context.h"
#include "support/alloc_fault.h"
#include "testkit/biosapm_apm_machine.h"

namespace {

using ktr::testkit::ApmMachine;

// Attach copies the nine host bytes into the context, so the expected vector is built with the
// same system ID and two-byte ID that were passed in.
TEST(ApmAttach, KeepsTheHostSystemInformationAndMakesTheBuffer) {
  ApmMachine machine;
  machine.answer_on(machine.ports.rtc, 0x70, 0xB0);
  ASSERT_EQ(machine.attach(0xFE, 0x0124), TRUE);
  ktr::apm::Context* context = ktr::apm::context();
  ASSERT_NE(context, nullptr);
  std::vector<u8> info(context->hostSysInfo, context->hostSysInfo + 9);
  EXPECT_EQ(info, ApmMachine::host_sys_info(0xFE, 0x0124));
  EXPECT_NE(context->lock, nullptr);
  // The single raise is the capability query that attach itself sends, so later tests count their
  // own commands on top of it.
  EXPECT_EQ(machine.handler->raises(), 1);
  // A second attach changes nothing.
  EXPECT_EQ(machine.attach(0xDA), FALSE);
  EXPECT_EQ(ktr::apm::context(), context);
  EXPECT_EQ(APMDetach(), TRUE);
  EXPECT_EQ(ktr::apm::context(), nullptr);
  // Detach also returns TRUE when no context is left, so callers may repeat it.
  EXPECT_EQ(APMDetach(), TRUE);
}

TEST(ApmAttach, FailsWhenTheFirmwareCannotBeReached) {
  struct Case {
    const char* name;
    ApmMachine::Options options;
    u8 systemId;
  };
  // Each row makes attach fail for a different reason, and no row may leave a context behind,
  // which is why the command that follows gives -1.
  const Case cases[] = {
      {"no device file: every command gives 7", {.sysfs = true, .device_node = true, .open_device = false}, 0xDA},
      {"no SMI buffer", {.sysfs = false, .device_node = false, .open_device = true}, 0xDA},
      {"no route for the system", {}, 0x80},
  };
  for (const Case& c : cases) {
    ApmMachine machine(c.options);
    machine.answer_on(machine.ports.rtc, 0x70, 0xB0);
    EXPECT_EQ(machine.attach(c.systemId), FALSE) << c.name;
    EXPECT_EQ(ktr::apm::context(), nullptr) << c.name;
    std::vector<u8> buffer(198, 0);
    EXPECT_EQ(APMCommand(buffer.data(), 198), -1) << c.name;
  }
}

TEST(ApmAttach, NoDeviceFileGivesSevenFromTheCommands) {
  ApmMachine machine({.sysfs = true, .device_node = true, .open_device = false});
  machine.answer_on(machine.ports.rtc, 0x70, 0xB0);
  // The mutex is null here, yet the result is 7, so the missing device file decides the status.
  EXPECT_EQ(APMLock(nullptr), 7);
  EXPECT_TRUE(machine.port_log().empty());
}

TEST(ApmAttach, NullHostSystemInformation) {
  ApmMachine machine;
  EXPECT_EQ(APMAttach(nullptr), FALSE);
}

TEST(ApmAttach, ExhaustedMemoryLeavesNoContext) {
  ApmMachine machine;
  machine.answer_on(machine.ports.rtc, 0x70, 0xB0);
  booln result = FALSE;
  // The result lives outside both lambdas, so the check after each failed allocation and the final
  // check read the latest attach. The sweep has to end with an attach that succeeds.
  u32 needed = ktr::test::sweep_allocation_failures(
      [&] { result = machine.attach(0xDA); },
      [&](u32 k) {
        EXPECT_EQ(result, FALSE) << k;
        EXPECT_EQ(ktr::apm::context(), nullptr) << k;
      });
  EXPECT_GT(needed, 1u);
  EXPECT_EQ(result, TRUE);
}

}  // namespace
