// Calling-interface commands from the exported entry points through the
// dispatcher and the Linux back end to the simulated firmware.
#include <ktrbas/device/callintf.h>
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

using ktr::sim::BaseDriver;
using ktr::sim::CallingInterfaceFirmware;
using ktr::testkit::BufferArgument;
using ktr::testkit::CallIntfMessage;

// One request as it arrives at the back end. The buffer contents are not kept: the tests pass one
// message as both input and output, so after the call it already holds the reply.
struct Sent {
  u32 code;
  u32 inSize;
  u32 outSize;
};

// Attaches the simulated device on demand and puts a recorder between the dispatcher and the real
// Linux back end. Commands still run through to the simulated firmware, while sent shows which of
// them got past the library's own checks. Tests call attach() themselves, because some look at the
// behaviour before a device exists.
class CallIntf : public ::testing::Test {
 protected:
  // Static because recording is installed as a plain function pointer and has no fixture object to
  // reach. The values therefore outlive a test, and SetUp has to clear them.
  static inline std::vector<Sent> sent;
  static inline bool refuse = false;
  // Records what reaches the back end, then passes it on.
  static s32 recording(u32 handle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* returned,
                       void* reserved) {
    // Noted before the refusal below, so a refused request still counts as sent.
    sent.push_back(Sent{code, inSize, outSize});
    if (refuse) return FALSE;
    return UMLXDeviceIoControl(handle, code, in, inSize, out, outSize, returned, reserved);
  }
  void SetUp() override {
    sent.clear();
    refuse = false;
    // The handler answers with its first argument plus one. A test that puts 41 into register 0
    // finds 42 in register 5, which is where res[1] comes back.
    firmware.handle(0x30, 0x02, [](CallingInterfaceFirmware::Call& call) {
      call.res[0] = 0;
      call.res[1] = call.arg[0] + 1;
    });
  }
  // The recorder goes in once the module reports the device attached. A failing ASSERT here leaves
  // only this helper, not the test that called it.
  void attach() {
    ASSERT_TRUE(sim.attach_module());
    ASSERT_TRUE(IsModuleDeviceAttached());
    pUHCDG->header.pfnLowerIoControl = recording;
  }
  // A view of the message's own bytes, not a copy: what the library writes through it shows up in
  // message.bytes, and it must not outlive the message.
  CallIntfBuffer* as_buffer(CallIntfMessage& message) { return reinterpret_cast<CallIntfBuffer*>(message.data()); }

  // The order of these three members matters: driver is built from sim.machine and firmware from
  // driver, and destruction runs the other way round.
  ktr::testkit::DevframeMachine sim;
  BaseDriver driver{sim.machine};
  CallingInterfaceFirmware firmware{driver};
};

TEST_F(CallIntf, EntryPointsBeforeTheDeviceIsAttachedLeaveTheBufferAlone) {
  CallIntfMessage message(0x30, 0x02);
  std::vector<u8> before = message.bytes;
  EXPECT_EQ(KTRBASCallingInterfaceCommand(as_buffer(message)), FALSE);
  // Nine arguments would give status 271 once a device is attached. FALSE with untouched bytes
  // shows that the attachment is checked before the count.
  EXPECT_EQ(KTRBASCallingInterfaceCommandEx(as_buffer(message), 73, 9), FALSE);
  EXPECT_EQ(message.bytes, before);
  EXPECT_EQ(driver.smi_requests(), 0);
}

TEST_F(CallIntf, PlainCommandAlwaysSends73BytesWithCode0f) {
  attach();
  CallIntfMessage message(0x30, 0x02);
  message.set_reg(0, 41);
  // Three descriptors would need 61 + 3 * 12 = 97 bytes.
  message.bytes[60] = 3;  // ignored without buffers
  ASSERT_EQ(KTRBASCallingInterfaceCommand(as_buffer(message)), TRUE);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, KTRBAS_IOCTL_CALLINTF);
  EXPECT_EQ(sent[0].inSize, 73u);
  EXPECT_EQ(sent[0].outSize, 73u);
  // The back end reads the count byte: three descriptors do not fit 73 bytes.
  EXPECT_EQ(message.status(), 15);

  CallIntfMessage plain(0x30, 0x02);
  plain.set_reg(0, 41);
  ASSERT_EQ(KTRBASCallingInterfaceCommand(as_buffer(plain)), TRUE);
  EXPECT_EQ(plain.status(), 0);
  EXPECT_EQ(plain.reg(5), 42u);
  // Two commands were sent but only the second caused an SMI; the first ended in the back end with
  // status 15.
  EXPECT_EQ(driver.smi_requests(), 1);
}

// Two counts are checked, the argument of the entry point and byte 60 of the message, and either
// one above four is enough for status 271. With 0xFFFFFFFF, 61 + 12 * count would wrap to 49 in 32
// bits and seem to fit, so the count itself has to be tested.
TEST_F(CallIntf, CountsAboveFourAreRefusedUnsent) {
  attach();
  struct Case {
    u32 argumentCount;
    u8 countByte;
    s32 status;
    bool sends;
  } cases[] = {{4, 5, 271, false}, {5, 0, 271, false}, {5, 1, 271, false}, {0xFFFFFFFF, 0, 271, false},
               {4, 4, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argumentCount);
    sent.clear();
    std::vector<BufferArgument> arguments;
    for (u32 i = 0; i < 4; ++i) arguments.push_back(BufferArgument{i, std::vector<u8>(4, static_cast<u8>(i))});
    CallIntfMessage message(0x30, 0x02, arguments);
    // Replaces the count the message was built with, so that the two counts can disagree.
    message.bytes[60] = c.countByte;
    EXPECT_EQ(KTRBASCallingInterfaceCommandEx(as_buffer(message), message.size(), c.argumentCount), TRUE);
    EXPECT_EQ(message.status(), c.status);
    EXPECT_EQ(sent.size(), c.sends ? 1u : 0u);
    if (c.sends) {
      EXPECT_EQ(sent[0].code, KTRBAS_IOCTL_CALLINTF_BUFFERS);
      EXPECT_EQ(sent[0].inSize, 61u + 48 + 16);
    }
  }
}

TEST_F(CallIntf, TheSizeMustCoverTheDescriptorsAndTheData) {
  attach();
  // 61 bytes up to the descriptors, 12 for the one descriptor and 100 of data make 173.
  CallIntfMessage message(0x30, 0x02, {BufferArgument{0, std::vector<u8>(100, 0x44)}});
  ASSERT_EQ(message.size(), 173u);
  EXPECT_EQ(KTRBASCallingInterfaceCommandEx(as_buffer(message), 172, 1), TRUE);
  EXPECT_EQ(message.status(), 15);
  EXPECT_TRUE(sent.empty());
  // The descriptor ends at 61 + 12 = 73, one byte past the given size. Called directly, the
  // function reports 15 as its return value.
  EXPECT_EQ(CallIntfCmd(message.data(), message.data(), 1, 72, 1), 15) << "the descriptor itself is cut off";
  // Four descriptors end at 61 + 48 = 109, beyond the 100 bytes given.
  EXPECT_EQ(CallIntfCmd(message.data(), message.data(), 1, 100, 4), 15) << "four descriptors do not fit";
  EXPECT_TRUE(sent.empty());

  EXPECT_EQ(KTRBASCallingInterfaceCommandEx(as_buffer(message), 173, 1), TRUE);
  EXPECT_EQ(message.status(), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inSize, 173u);
  EXPECT_EQ(sent[0].outSize, 173u);
}

TEST_F(CallIntf, ARegisterIndexAboveSevenIsRefusedBeforeAnythingIsSent) {
  attach();
  for (u32 reg : {8u, 9u, 0x80000000u}) {
    SCOPED_TRACE(reg);
    // The first descriptor is valid and only the second names a bad register. The comparison below
    // thus also shows that the first was not acted on before the second was checked.
    CallIntfMessage message(0x30, 0x02, {BufferArgument{1, std::vector<u8>(8, 1)}, BufferArgument{reg, std::vector<u8>(8, 2)}});
    std::vector<u8> before = message.bytes;
    EXPECT_EQ(KTRBASCallingInterfaceCommandEx(as_buffer(message), message.size(), 2), TRUE);
    EXPECT_EQ(message.status(), 271);
    // Takes the new status, bytes 12 to 15, into the snapshot so that the comparison covers the
    // rest of the message.
    before[12] = message.bytes[12];
    before[13] = message.bytes[13];
    before[14] = message.bytes[14];
    before[15] = message.bytes[15];
    EXPECT_EQ(message.bytes, before) << "only the status changed";
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(driver.smi_requests(), 0);
}

TEST_F(CallIntf, BufferArgumentsRoundTripThroughTheFirmware) {
  attach();
  // Reads the 32 bytes that register 2 points to, inverts them and writes them back to the same
  // place, so the data has to survive both directions.
  firmware.handle(0x31, 0x00, [](CallingInterfaceFirmware::Call& call) {
    std::vector<u8> in(32);
    EXPECT_TRUE(call.read(call.arg[2], in.data(), in.size()));
    for (auto& byte : in) byte = static_cast<u8>(~byte);
    EXPECT_TRUE(call.write(call.arg[2], in.data(), in.size()));
    call.res[0] = 0;
    call.res[1] = 32;
  });
  std::vector<u8> data(32);
  for (u32 i = 0; i < 32; ++i) data[i] = static_cast<u8>(i);
  // The descriptor names register 2, which is why the handler finds the buffer's address in
  // arg[2].
  CallIntfMessage message(0x31, 0x00, {BufferArgument{2, data}});
  EXPECT_EQ(KTRBASCallingInterfaceCommandEx(as_buffer(message), message.size(), 1), TRUE);
  EXPECT_EQ(message.status(), 0);
  EXPECT_EQ(message.reg(5), 32u);
  // The register that carried the address to the firmware reads 0 in the reply, so no address
  // reaches the caller.
  EXPECT_EQ(message.reg(2), 0u);
  std::vector<u8> flipped(32);
  for (u32 i = 0; i < 32; ++i) flipped[i] = static_cast<u8>(~i);
  EXPECT_EQ(message.argument(0), flipped);
  EXPECT_TRUE(firmware.faults().empty());
}

TEST_F(CallIntf, TransportOutcomesLandInTheCommandStatus) {
  // Both files go before attaching, so that the module attaches with neither way to the firmware
  // open.
  sim.machine.files().remove(BaseDriver::kSmiData);
  sim.machine.files().remove(BaseDriver::kDeviceNode);
  attach();
  ASSERT_EQ(GetModuleDeviceHandle(), 2) << "no device file opened";
  CallIntfMessage message(0x30, 0x02);
  EXPECT_EQ(KTRBASCallingInterfaceCommand(as_buffer(message)), TRUE);
  EXPECT_EQ(message.status(), 7);
  EXPECT_EQ(CallIntfProcessCommand(as_buffer(message), 0, 73, 0), -1) << "the driver status was never 0";
}

TEST_F(CallIntf, CmdReturnsTheDriverStatusOrMinusOne) {
  // No device: -1, nothing sent.
  CallIntfMessage message(0x30, 0x02);
  EXPECT_EQ(CallIntfCmd(message.data(), message.data(), 0, 73, 0), -1);
  // 271 rather than -1 although no device is attached: the null input is noticed first.
  EXPECT_EQ(CallIntfCmd(nullptr, message.data(), 0, 73, 0), 271);
  attach();
  // The user-mode path leaves the driver status as the caller set it.
  message.set32(8, 0);
  EXPECT_EQ(CallIntfCmd(message.data(), message.data(), 0, 73, 0), 0);
  EXPECT_EQ(CallIntfProcessCommand(as_buffer(message), 0, 73, 0), 0);
  // A driver status other than 0 tells the two calls apart: CallIntfCmd hands the value back,
  // CallIntfProcessCommand turns it into -1.
  message.set32(8, 0x1234);
  EXPECT_EQ(CallIntfCmd(message.data(), message.data(), 0, 73, 0), 0x1234);
  EXPECT_EQ(CallIntfProcessCommand(as_buffer(message), 0, 73, 0), -1);
  // A refused request: driver status -1.
  refuse = true;
  message.set32(8, 0);
  // The -1 is both returned and stored in the message at offset 8.
  EXPECT_EQ(CallIntfCmd(message.data(), message.data(), 0, 73, 0), -1);
  EXPECT_EQ(static_cast<s32>(message.get32(8)), -1);
  EXPECT_EQ(KTRBASCallingInterfaceCommand(as_buffer(message)), TRUE) << "TRUE whenever the device is attached";
}

TEST(CallIntfInit, FillsTheCommand) {
  CallIntfCommand command;
  // A non-zero fill, so that bytes expected to be 0 must really have been written.
  std::memset(&command, 0xCC, sizeof command);
  CallIntfInitCmdBuffer(&command, 0x1234, 0xABCD);
  // The two 16-bit values lie in little-endian order, and the remaining bytes of the array start
  // as 0.
  u8 expected[36] = {0x34, 0x12, 0xCD, 0xAB};
  // Bytes 20 to 23 together hold 0xFFFFFFFD, which is -3 as a signed 32-bit value.
  expected[20] = 0xFD;
  expected[21] = expected[22] = expected[23] = 0xFF;
  EXPECT_EQ(std::memcmp(&command, expected, sizeof expected), 0);
  CallIntfInitCmdBuffer(nullptr, 1, 1);  // nothing to fill
  CallIntfReadNonVolatileStorage();
}

}  // namespace
