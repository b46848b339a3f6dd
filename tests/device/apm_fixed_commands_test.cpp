// The library's own APM commands: watchdog actions, host control and the
// capability query, byte for byte as the firmware receives them.
#include <ktrbas/device/apm.h>

#include <gtest/gtest.h>

#include <vector>

#include "device/apm_context.h"
#include "testkit/biosapm_apm_machine.h"

namespace {

using ktr::sim::PortDirection;
using ktr::testkit::ApmMachine;

// A 198-byte command: code, then bytes from offset 4.
std::vector<u8> fixed(u8 code, std::vector<u8> from4 = {}) {
  // The second 198 bytes are the zero area that follows every command in the SMI buffer, so the
  // result compares directly with what the handler recorded. Bytes 1 to 3 stay zero.
  std::vector<u8> bytes(198 + 198, 0);
  bytes[0] = code;
  std::copy(from4.begin(), from4.end(), bytes.begin() + 4);
  return bytes;
}

struct Fixed : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(machine.attach_on_rtc_route(0xCE), TRUE);
    // Attach has already sent its query. Remembering the count lets received() leave it out.
    before = machine.handler->commands().size();
  }
  // The commands the firmware received since SetUp.
  std::vector<std::vector<u8>> received() const {
    auto all = machine.handler->commands();
    return {all.begin() + static_cast<long>(before), all.end()};
  }
  ApmMachine machine;
  size_t before = 0;
};

TEST_F(Fixed, AttachRanTheCapabilityQuery) {
  ASSERT_EQ(before, 1u);
  EXPECT_EQ(machine.handler->commands()[0], fixed(0x12));
}

struct WatchdogCase {
  u8 action;
  std::vector<std::vector<u8>> commands;
};

// Bits are handled in a fixed order: 0x08 disables, 0x04 arms with 20, 0x02 arms with 0. So 0x0E
// sends all three commands. An action of 0 also disables, while 0x01 or 0xF0 sends nothing and
// still returns 0.
TEST_F(Fixed, WatchdogActions) {
  const auto disable = fixed(0x11, {0, 0, 0});
  const auto arm20 = fixed(0x11, {1, 20, 0});
  const auto arm0 = fixed(0x11, {1, 0, 0});
  const WatchdogCase cases[] = {
      {0x00, {disable}},
      {0x08, {disable}},
      {0x04, {arm20}},
      {0x02, {arm0}},
      {0x0C, {disable, arm20}},
      {0x0E, {disable, arm20, arm0}},
      {0x06, {arm20, arm0}},
      {0x01, {}},
      {0xF0, {}},
  };
  for (const WatchdogCase& c : cases) {
    size_t start = received().size();
    // The action is the third byte, and the different values around it would expose a read from
    // the wrong offset.
    u8 record[8] = {0xAA, 0xBB, c.action, 0xCC};
    EXPECT_EQ(APMWriteWDAction(record), 0) << int{c.action};
    auto now = received();
    std::vector<std::vector<u8>> sent(now.begin() + static_cast<long>(start), now.end());
    EXPECT_EQ(sent, c.commands) << int{c.action};
    EXPECT_EQ(record[2], c.action) << "the record is left alone";
  }
  EXPECT_EQ(APMWriteWDAction(nullptr), -1);
}

TEST_F(Fixed, WatchdogResultsAreOred) {
  // The first command cannot be placed (9), the second finds no route (1).
  ktr::apm::Context* context = ktr::apm::context();
  ASSERT_NE(context, nullptr);
  // No route exists for system 0x01. Attach is already done, so only the later commands are
  // affected.
  context->hostSysInfo[0] = 0x01;
  machine.sim.machine.faults().fail_open(ktr::sim::BaseDriver::kSmiData, ENOENT);
  u8 record[4] = {0, 0, 0x0C, 0};
  EXPECT_EQ(APMWriteWDAction(record), 9 | 1);
  EXPECT_TRUE(received().empty());
}

struct HostControlCase {
  u8 control;
  s32 status;
  std::vector<std::vector<u8>> commands;
  bool reset;
};

// The lowest of the three bits wins: 0x06 acts as 0x02, and 0x0C acts as 0x04 without a reset.
// Only 0x08 without the others resets, and it does so through the keyboard controller, sending no
// APM command.
TEST_F(Fixed, HostControl) {
  const HostControlCase cases[] = {
      {0x02, 0, {fixed(0x10, {0, 0})}, false},
      {0x06, 0, {fixed(0x10, {0, 0})}, false},
      {0x04, 0, {fixed(0x10, {20, 0})}, false},
      {0x0C, 0, {fixed(0x10, {20, 0})}, false},
      {0x08, 0, {}, true},
      {0x01, -1, {}, false},
      {0x00, -1, {}, false},
  };
  for (const HostControlCase& c : cases) {
    size_t start = received().size();
    // The check of port 0x64 below must see this case alone, not the reset of an earlier row.
    machine.clear_port_log();
    u8 record[4] = {0x5A, c.control, 0x5B, 0};
    EXPECT_EQ(APMHostControl(record), c.status) << int{c.control};
    auto now = received();
    std::vector<std::vector<u8>> sent(now.begin() + static_cast<long>(start), now.end());
    EXPECT_EQ(sent, c.commands) << int{c.control};
    // Success clears the control byte as a sign that the request was taken. A refused request
    // keeps it.
    EXPECT_EQ(record[1], c.status == 0 ? 0 : c.control) << int{c.control};
    EXPECT_EQ(record[0], 0x5A);
    EXPECT_EQ(record[2], 0x5B);
    auto kbc = machine.sim.machine.ports().log_of(0x64);
    if (c.reset) {
      ASSERT_EQ(kbc.size(), 1u);
      EXPECT_EQ(kbc[0].direction, PortDirection::write);
      EXPECT_EQ(kbc[0].value, 0xFEu);
    } else {
      EXPECT_TRUE(kbc.empty()) << int{c.control};
    }
  }
  EXPECT_EQ(APMHostControl(nullptr), -1);
}

TEST_F(Fixed, CapabilityQuerySetsAndClearsTheBit) {
  // Only bit 0x200 may change: 0x1001 becomes 0x1201.
  u32 word = 0x1001;
  EXPECT_EQ(APMInitializeQuery(&word), 0);
  EXPECT_EQ(word, 0x1201u);
  EXPECT_EQ(received().back(), fixed(0x12));
  EXPECT_EQ(APMInitializeQuery(nullptr), -1);

  // Without a context the query fails and takes the bit away.
  ASSERT_EQ(APMDetach(), TRUE);
  // The word starts with just the capability bit, so a result of 0 shows that a failed query
  // clears a stale one.
  word = 0x200;
  EXPECT_EQ(APMInitializeQuery(&word), 7);
  EXPECT_EQ(word, 0u);
}

}  // namespace
