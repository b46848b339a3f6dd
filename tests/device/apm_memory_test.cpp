// APMMemoryWrite and APMMemoryRead on their own: the sysfs way, its faults,
// and the fall back to the device node.
#include <ktrbas/device/apm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "testkit/biosapm_apm_machine.h"

namespace {

using ktr::sim::BaseDriver;
using ktr::sim::Call;
using ktr::testkit::ApmMachine;

// Each byte is its index plus 1, cut to eight bits, and the first is then replaced: command(4,
// 0x20) is 20 02 03 04. The length must be at least 1.
std::vector<u8> command(size_t length, u8 first) {
  std::vector<u8> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<u8>(i + 1);
  bytes[0] = first;
  return bytes;
}

TEST(ApmMemory, WriteSizesTheBufferAndGivesItsAddress) {
  ApmMachine machine;
  std::vector<u8> bytes = command(10, 0x20);
  // No attach comes first, as the memory functions work without a context. The buffer is sized to
  // 10 + 198 = 208 bytes.
  EXPECT_EQ(APMMemoryWrite(bytes.data(), 10), ApmMachine::kSmiAddress);
  std::vector<u8> smi = machine.driver.buffer();
  ASSERT_EQ(smi.size(), 208u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), smi.begin()));
  EXPECT_TRUE(std::all_of(smi.begin() + 10, smi.end(), [](u8 b) { return b == 0; }));
  // Despite its name, the call leaves the driver's buffer and its contents in place.
  FreeApmKernelBuffer();
  EXPECT_EQ(machine.driver.buffer(), smi);
}

TEST(ApmMemory, InterruptedOrShortWriteIsResumed) {
  for (bool interrupted : {true, false}) {
    ApmMachine machine;
    if (interrupted) {
      machine.sim.machine.faults().interrupt(Call::write, BaseDriver::kSmiData);
    } else {
      // The write stops after 100 of 498 bytes. The rest must continue from offset 100, since
      // starting over would misplace the command bytes compared below.
      machine.sim.machine.faults().short_write(BaseDriver::kSmiData, 100);
    }
    std::vector<u8> bytes = command(300, 0x20);
    EXPECT_EQ(APMMemoryWrite(bytes.data(), 300), ApmMachine::kSmiAddress);
    std::vector<u8> smi = machine.driver.buffer();
    ASSERT_EQ(smi.size(), 498u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), smi.begin())) << interrupted;
    // Without this count the test would also pass if the fault had never struck.
    EXPECT_EQ(machine.sim.machine.faults().fired(), 1u);
  }
}

TEST(ApmMemory, SysfsFailuresFallBackToTheDeviceNode) {
  struct Case {
    const char* name;
    void (*arm)(ktr::sim::Faults&);
    u32 length;
  };
  // The first four rows each break one step of the sysfs way. The last needs no fault, because
  // 0x10000 + 198 = 65734 bytes is more than the simulated driver grants.
  const Case cases[] = {
      {"smi_data missing", [](ktr::sim::Faults& f) { f.fail_open(BaseDriver::kSmiData, ENOENT); }, 10},
      {"write without progress", [](ktr::sim::Faults& f) { f.short_write(BaseDriver::kSmiData, 0); }, 10},
      {"failed write", [](ktr::sim::Faults& f) { f.fail(Call::write, BaseDriver::kSmiData, EIO); }, 10},
      {"no address", [](ktr::sim::Faults& f) { f.fail_open("/sys/devices/platform/revuvo/smi_data_buf_phys_addr", ENOENT); }, 10},
      {"size not granted", [](ktr::sim::Faults&) {}, 0x10000},
  };
  for (const Case& c : cases) {
    ApmMachine machine;
    u32 nodeWrites = 0;
    machine.driver.on_node_request([&](u32 function, u8* request) {
      if (function != 49) return false;
      ++nodeWrites;
      // This address comes from the node handler alone, so getting it back shows which way the
      // write took.
      u32 address = 0x00ABCDEF;
      std::memcpy(request + 20, &address, 4);
      return true;
    });
    c.arm(machine.sim.machine.faults());
    std::vector<u8> bytes = command(c.length, 0x20);
    EXPECT_EQ(APMMemoryWrite(bytes.data(), c.length), 0x00ABCDEFu) << c.name;
    EXPECT_EQ(nodeWrites, 1u) << c.name;
  }
}

TEST(ApmMemory, NeitherWayGivesZero) {
  ApmMachine machine({.sysfs = false, .device_node = true, .open_device = false});
  std::vector<u8> bytes = command(10, 0x20);
  // The write returns an address, so 0 is its only way to report failure. The read returns a
  // status and can say 7 for the missing device file.
  EXPECT_EQ(APMMemoryWrite(bytes.data(), 10), 0u);
  EXPECT_EQ(APMMemoryRead(bytes.data(), 10), 7);
  EXPECT_EQ(bytes, command(10, 0x20));
  EXPECT_TRUE(machine.driver.node_functions().empty());
}

TEST(ApmMemory, RefusedArguments) {
  ApmMachine machine;
  std::vector<u8> bytes = {0x85, 1, 2};
  // 0x85 asks for the long form, and three bytes cannot hold its four-byte head. The write answers
  // with 0 and the read with 2.
  EXPECT_EQ(APMMemoryWrite(bytes.data(), 3), 0u);
  EXPECT_EQ(APMMemoryWrite(nullptr, 3), 0u);
  EXPECT_EQ(APMMemoryWrite(bytes.data(), 0), 0u);
  EXPECT_EQ(APMMemoryRead(bytes.data(), 3), 2);
  EXPECT_EQ(APMMemoryRead(nullptr, 3), 2);
  EXPECT_TRUE(machine.driver.buffer().empty());
  EXPECT_TRUE(machine.driver.node_functions().empty());
}

TEST(ApmMemory, ReadTakesTheReplyOutOfTheBuffer) {
  ApmMachine machine;
  std::vector<u8> smi(198 + 8);
  // The values rise by one per position and wrap, so smi[0] is 0x80 and smi[198] is 0x46. The two
  // parts of a long reply can therefore be told apart.
  for (size_t i = 0; i < smi.size(); ++i) smi[i] = static_cast<u8>(0x80 + i);
  machine.driver.set_buffer(smi);
  // The read takes the form from the first byte already in the caller's buffer, so it must still
  // hold the command when the reply is fetched.
  std::vector<u8> shortForm(8, 0x01);
  EXPECT_EQ(APMMemoryRead(shortForm.data(), 8), 0);
  EXPECT_EQ(shortForm, std::vector<u8>(smi.begin(), smi.begin() + 8));
  std::vector<u8> longForm(8, 0x81);
  EXPECT_EQ(APMMemoryRead(longForm.data(), 8), 0);
  std::vector<u8> expected(8);
  for (size_t i = 0; i < 4; ++i) {
    expected[i] = smi[i];
    // The data half comes from behind the fixed area, so bytes 4 to 7 of the driver's buffer are
    // not part of a long reply.
    expected[4 + i] = smi[198 + i];
  }
  EXPECT_EQ(longForm, expected);
}

}  // namespace
