// Calling-interface SMIs through the base driver's old device node, and the
// SMI buffer made through the sysfs size and address files or the node.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/module.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sim/base_driver.h"
#include "sim/calling_interface_firmware.h"
#include "testkit/devframe_machine.h"
#include "testkit/smi_calling_interface.h"

namespace {

using ktr::sim::AttributeFile;
using ktr::sim::BaseDriver;
using ktr::sim::CallingInterfaceFirmware;
using ktr::testkit::BufferArgument;
using ktr::testkit::CallIntfMessage;

// Sends calling-interface messages to a simulated base driver and compares the exact bytes that
// reach its firmware model; the last tests ask for SMI buffers instead. A fixture test calls start
// first, which builds the driver and firmware and attaches the module, because send needs the
// handle this opens. Handlers registered on the firmware play the SMI: they read the argument
// words and set the results, which come back in the message that was sent. SmiBufferWithoutNode
// attaches no module, so it has only the sysfs files.
class SmiDeviceNode : public ::testing::Test {
 protected:
  void start(bool sysfs, u32 maxBuffer = 0x10000) {
    BaseDriver::Options options;
    options.sysfs = sysfs;
    options.max_buffer_size = maxBuffer;
    driver = std::make_unique<BaseDriver>(sim.machine, options);
    firmware = std::make_unique<CallingInterfaceFirmware>(*driver);
    // A failed assertion here leaves start but not the test that called it.
    ASSERT_TRUE(sim.attach_module());
    ASSERT_TRUE(IsModuleDeviceAttached());
    ASSERT_GE(GetModuleDeviceHandle(), 0);
    ASSERT_NE(GetModuleDeviceHandle(), 2) << "the device node is open";
  }
  s32 send(CallIntfMessage& message, u32 inSize, u32 outSize) {
    u32 returned = 0;
    // A message with buffer arguments needs the other control code.
    u32 code = message.count == 0 ? KTRBAS_IOCTL_CALLINTF : KTRBAS_IOCTL_CALLINTF_BUFFERS;
    // Input and output are the same bytes, so the reply replaces the request.
    return UMLXDeviceIoControl(static_cast<u32>(GetModuleDeviceHandle()), code, message.data(), inSize,
                               message.data(), outSize, &returned, nullptr);
  }
  s32 send(CallIntfMessage& message) { return send(message, message.size(), message.size()); }

  // The driver is built on sim and the firmware on the driver; members are destroyed in reverse
  // order, so each goes before what it uses.
  ktr::testkit::DevframeMachine sim;
  std::unique_ptr<BaseDriver> driver;
  std::unique_ptr<CallingInterfaceFirmware> firmware;
};

TEST_F(SmiDeviceNode, CommandWithoutBuffersIsOne69ByteRequest) {
  start(false);
  firmware->handle(0x20, 0x01, [](CallingInterfaceFirmware::Call& call) {
    call.res[0] = 0;
    // arg[2] is register 2 and res[3] is register 7, as results start at register 4. 0x1234 ^
    // 0xFFFF gives 0xEDCB.
    call.res[3] = call.arg[2] ^ 0xFFFF;
  });
  CallIntfMessage message(0x20, 0x01, {}, 0x00B2, 0x5A);
  message.set_reg(2, 0x1234);
  // The 36 command bytes at 24 to 59 are copied now, because the reply will overwrite them.
  std::vector<u8> command(message.bytes.begin() + 24, message.bytes.begin() + 60);
  ASSERT_EQ(send(message), TRUE);
  EXPECT_EQ(message.status(), 0);
  EXPECT_EQ(message.reg(7), 0x1234u ^ 0xFFFF);
  EXPECT_EQ(driver->node_functions(), std::vector<u32>{47});

  std::vector<u8> sent = firmware->smis().at(0).bytes;
  // The request is a 20-byte header, 4 bytes with the values at 20 and 22, the mark and length at
  // 24, the command at 32 to 67 and one zero byte: 69 in all. The header's last word counts what
  // follows it, 69 - 20 = 49.
  std::vector<u8> expected(69, 0);
  u32 header[] = {0, 0, 0xFFFFFFFF, 47, 49};
  std::memcpy(expected.data(), header, sizeof header);
  expected[20] = 0xB2;
  expected[22] = 0x5A;
  u32 mark[] = {0x42534931, 36};
  std::memcpy(expected.data() + 24, mark, sizeof mark);
  std::memcpy(expected.data() + 32, command.data(), 36);
  EXPECT_EQ(sent, expected);
}

TEST_F(SmiDeviceNode, A72ByteCommandFailsOnSysfsAndRunsOnTheNode) {
  start(true);
  firmware->handle(1, 2, [](CallingInterfaceFirmware::Call& call) { call.res[0] = 0x42; });
  CallIntfMessage message(1, 2);
  ASSERT_EQ(send(message, 72, 72), TRUE);
  EXPECT_EQ(message.status(), 0);
  EXPECT_EQ(message.reg(4), 0x42u);
  EXPECT_EQ(driver->smi_requests(), 0) << "nothing went through smi_request";
  // The same function 47 as for a command on a driver without sysfs.
  EXPECT_EQ(driver->node_functions(), std::vector<u32>{47});
}

TEST_F(SmiDeviceNode, BufferArgumentsTravelInFunction57AtTheSmiBufferAddresses) {
  start(false);
  std::vector<u8> first(16, 0x11), second(8, 0x22);
  std::vector<u8> seenFirst(16), seenSecond(8);
  firmware->handle(7, 7, [&](CallingInterfaceFirmware::Call& call) {
    EXPECT_TRUE(call.read(call.arg[1], seenFirst.data(), 16));
    EXPECT_TRUE(call.read(call.arg[3], seenSecond.data(), 8));
    std::vector<u8> answer(8, 0x99);
    // The answer replaces the second buffer in place and has to come back as argument 1 of the
    // message; the first is only read and must return unchanged.
    EXPECT_TRUE(call.write(call.arg[3], answer.data(), 8));
    call.res[0] = 0;
    call.res[1] = 5;
  });
  CallIntfMessage message(7, 7, {BufferArgument{1, first}, BufferArgument{3, second}});
  // A value of the caller's in a result register, to show that it travels as it is: it is the last
  // of the expected fields below.
  message.set_reg(4, 0xFFFFFFFD);
  ktr::testkit::WipeWatch wipes;
  ASSERT_EQ(send(message), TRUE);
  EXPECT_TRUE(wipes.saw(69 + 24)) << "the request that carried the data was wiped before it was freed";
  EXPECT_EQ(message.status(), 0);
  EXPECT_EQ(driver->node_functions(), (std::vector<u32>{44, 57}));
  // 53 + 16 + 8 = 77.
  EXPECT_EQ(driver->buffer().size(), 77u) << "function 44 asked for 53 + the data";
  EXPECT_EQ(seenFirst, first);
  EXPECT_EQ(seenSecond, second);
  EXPECT_EQ(message.argument(0), first);
  EXPECT_EQ(message.argument(1), std::vector<u8>(8, 0x99));
  // The caller gets zeros here, not the physical addresses that the request carried in these
  // registers.
  EXPECT_EQ(message.reg(1), 0u);
  EXPECT_EQ(message.reg(3), 0u);
  EXPECT_EQ(message.reg(5), 5u);

  std::vector<u8> sent = firmware->smis().at(0).bytes;
  u32 base = driver->physical_address();
  std::vector<u8> expected(69 + 24, 0);
  u32 header[] = {0, 0, 0xFFFFFFFF, 57, 49 + 24};
  std::memcpy(expected.data(), header, sizeof header);
  expected[20] = 0xB2;
  expected[22] = 0xDA;
  // Mark, command length; class 7, select 7; argument registers 2 and 4
  // (words 1 and 3) point at the data in the driver's SMI buffer.
  u32 fields[] = {0x42534931, 36, 0x00070007, 0, base + 53, 0, base + 69, 0xFFFFFFFD};
  std::memcpy(expected.data() + 24, fields, sizeof fields);
  std::memcpy(expected.data() + 69, first.data(), 16);
  std::memcpy(expected.data() + 85, second.data(), 8);
  EXPECT_EQ(sent, expected);
  EXPECT_TRUE(firmware->faults().empty());
}

TEST_F(SmiDeviceNode, NodeFailuresAndSizeChecks) {
  start(false);
  firmware->handle(1, 1, [](CallingInterfaceFirmware::Call& call) { call.res[0] = 0; });
  // The driver refusing the request: the ioctl fails, status -1.
  CallIntfMessage refused(9, 9);
  sim.machine.faults().fail(ktr::sim::Call::ioctl, BaseDriver::kDeviceNode, EIO);
  EXPECT_EQ(send(refused), FALSE);
  EXPECT_EQ(refused.status(), -1);
  // No SMI buffer for the arguments: -1, the request never sent.
  CallIntfMessage tooBig(1, 1, {BufferArgument{0, std::vector<u8>(0x20000, 1)}});
  EXPECT_EQ(send(tooBig), FALSE);
  EXPECT_EQ(tooBig.status(), -1);
  EXPECT_EQ(tooBig.reg(0), 0u);
  // The sizes as on sysfs.
  CallIntfMessage shortData(1, 1, {BufferArgument{0, std::vector<u8>(100, 1)}});
  // One byte short on the way in gives 15, one byte short on the way out gives 16.
  EXPECT_EQ(send(shortData, shortData.size() - 1, shortData.size()), FALSE);
  EXPECT_EQ(shortData.status(), 15);
  CallIntfMessage shortReply(1, 1, {BufferArgument{0, std::vector<u8>(100, 1)}});
  EXPECT_EQ(send(shortReply, shortReply.size(), shortReply.size() - 1), FALSE);
  EXPECT_EQ(shortReply.status(), 16);
  CallIntfMessage plainShortReply(1, 1);
  // The command ends at 24 + 36 = 60, so a reply of 59 bytes is one short.
  EXPECT_EQ(send(plainShortReply, 73, 59), FALSE) << "the command would not fit the reply";
  EXPECT_EQ(plainShortReply.status(), 16);
  // A good request comes last, to show that the failures above do not stop later ones.
  CallIntfMessage fine(1, 1, {BufferArgument{0, std::vector<u8>(100, 1)}});
  EXPECT_EQ(send(fine), TRUE);
  EXPECT_EQ(fine.status(), 0);
}

TEST_F(SmiDeviceNode, SmiBufferFromTheSizeFilesOrTheNode) {
  start(true, 0x1000);
  EXPECT_EQ(AllocateApmKernelBuffer(198), driver->physical_address());
  EXPECT_EQ(driver->buffer().size(), 198u);
  auto* sizeFile = sim.machine.files().get<AttributeFile>(BaseDriver::kBufferSize);
  // The size is written in decimal with a line end, while the address file is read as hexadecimal.
  EXPECT_EQ(sizeFile->writes(), std::vector<std::string>{"198\n"});
  // With working sysfs files the node is not asked at all.
  EXPECT_TRUE(driver->node_functions().empty());

  // More than the sysfs files give: the node makes it (the model's node has
  // no such limit of its own up to the same maximum, so ask within it).
  sim.machine.files().add_text(BaseDriver::kBufferAddress, "not an address\n");
  EXPECT_EQ(AllocateApmKernelBuffer(300), driver->physical_address());
  EXPECT_EQ(driver->node_functions(), std::vector<u32>{44});
  EXPECT_EQ(driver->buffer().size(), 300u) << "function 44 carried the wanted size at 24";
  // Neither can: 0.
  EXPECT_EQ(AllocateApmKernelBuffer(0x2000), 0u);
}

TEST(SmiBufferWithoutNode, SysfsAloneOrNothing) {
  ktr::testkit::DevframeMachine sim;
  BaseDriver driver(sim.machine);
  // Module not attached: no device node to fall back on.
  sim.machine.files().add_text(BaseDriver::kBufferAddress, "0x7f000040\n");
  EXPECT_EQ(AllocateApmKernelBuffer(64), 0x7F000040u) << "\"%x\" takes a 0x prefix";
  EXPECT_EQ(AllocateApmKernelBuffer(0x20000), 0u) << "larger than the driver gives";
  // This text parses, but 0 is also what the call returns for a failure, so it cannot be passed on
  // as an address.
  sim.machine.files().add_text(BaseDriver::kBufferAddress, "0\n");
  EXPECT_EQ(AllocateApmKernelBuffer(64), 0u) << "address 0 is no buffer";
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

}  // namespace
