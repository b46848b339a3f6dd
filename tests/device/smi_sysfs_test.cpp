// Calling-interface SMIs through the base driver's sysfs files, against the
// simulated driver and firmware: every byte that reaches "smi_data", the
// texts written to the size and request files, and each file's faults.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/base_driver_files.h"
#include "device/linux_backend_internal.h"
#include "sim/base_driver.h"
#include "sim/calling_interface_firmware.h"
#include "support/alloc_fault.h"
#include "testkit/child_process.h"
#include "testkit/sim_machine.h"
#include "testkit/smi_calling_interface.h"

namespace {

using ktr::sim::AttributeFile;
using ktr::sim::BaseDriver;
using ktr::sim::CallingInterfaceFirmware;
using ktr::sim::Call;
using ktr::testkit::BufferArgument;
using ktr::testkit::CallIntfMessage;

// Sends calling-interface messages to a simulated base driver and firmware and checks what reaches
// each sysfs file and what comes back in the message. send() takes the public ioctl entry point,
// while sysfs() calls smi_command_sysfs directly to see its own status. Firmware handlers
// registered per test stand for the BIOS side: they read arguments, write results and let the test
// compare both ends. Most tests also look at what is left behind: held locks, open descriptors,
// raised SMIs and physical addresses in registers. The last test uses a real file and a child
// process, because the lock has to hold between processes.
u32 le32(const std::vector<u8>& bytes, size_t offset) {
  u32 value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class SmiSysfs : public ::testing::Test {
 protected:
  // The same memory serves as input and output, so the reply overwrites the request in the
  // message. The two sizes are separate so that a test can shorten either one.
  s32 send(CallIntfMessage& message, u32 inSize, u32 outSize, u32 code = KTRBAS_IOCTL_CALLINTF_BUFFERS) {
    u32 returned = 0;
    return UMLXDeviceIoControl(0, code, message.data(), inSize, message.data(), outSize, &returned, nullptr);
  }
  s32 send(CallIntfMessage& message) { return send(message, message.size(), message.size()); }
  // The sysfs path alone, whose statuses the device-node fallback would hide.
  s32 sysfs(CallIntfMessage& message) { return sysfs(message, message.size(), message.size()); }
  s32 sysfs(CallIntfMessage& message, u32 inSize, u32 outSize) {
    ktr::LinuxRequest request{message.data(), inSize, message.data(), outSize};
    u32 data = 0;
    // Descriptors start at byte 61 and take 12 bytes each, with the data length at offset 4. The
    // sum is handed over ready-made because this path skips the entry point.
    for (u32 i = 0; i < message.count; ++i) data += message.get32(61 + 12 * i + 4);
    ktr::CallIntfArguments arguments{message.count, message.fixed(), data};
    return ktr::smi_command_sysfs(request, arguments);
  }
  std::vector<std::string> writes_to(const char* path) {
    // A file that was removed, or is of another kind, gives null and counts as never written.
    auto* file = sim.machine.files().get<AttributeFile>(path);
    return file != nullptr ? file->writes() : std::vector<std::string>{};
  }

  ktr::testkit::SimMachine sim;
  // The order of these members matters: the driver is built on the machine and the firmware on the
  // driver.
  BaseDriver driver{sim.machine};
  CallingInterfaceFirmware firmware{driver};
};

TEST_F(SmiSysfs, CommandWithoutBuffersTravelsIn53Bytes) {
  firmware.handle(0x11, 0x22, [](CallingInterfaceFirmware::Call& call) {
    call.res[0] = 0;
    // The handler's result words 0 to 3 come back as message registers 4 to 7, so this sum, 0x1000
    // + 0x4000, is expected as 0x5000 in register 5.
    call.res[1] = call.arg[0] + call.arg[3];
    call.res[2] = 0xA5A5A5A5;
    call.res[3] = call.arg[1];
  });
  CallIntfMessage message(0x11, 0x22, {}, 0x00B2, 0xDA);
  for (u32 k = 0; k < 4; ++k) message.set_reg(k, 0x1000 * (k + 1));
  // A value the firmware must replace: it travels out with the command, and the 0 expected
  // afterwards can only come from the reply.
  message.set_reg(4, 0xFFFFFFFD);
  // Copied before the call, since the reply lands in the same message. The 36 bytes are a 4-byte
  // head and eight registers of 4 bytes.
  std::vector<u8> command(message.bytes.begin() + 24, message.bytes.begin() + 60);

  ASSERT_EQ(send(message, 73, 73, KTRBAS_IOCTL_CALLINTF), TRUE);
  EXPECT_EQ(message.status(), 0);
  EXPECT_EQ(message.reg(4), 0u);
  EXPECT_EQ(message.reg(5), 0x5000u);
  EXPECT_EQ(message.reg(6), 0xA5A5A5A5u);
  EXPECT_EQ(message.reg(7), 0x2000u);

  ASSERT_EQ(firmware.smis().size(), 1u);
  std::vector<u8> sent = firmware.smis()[0].bytes;
  // A 16-byte header, the 36 command bytes and one last zero byte make 53.
  std::vector<u8> expected(53, 0);
  u32 words[] = {0x534D4931, 0, 0x42534931};
  std::memcpy(expected.data(), words, sizeof words);
  expected[12] = 0xB2;
  expected[14] = 0xDA;
  std::memcpy(expected.data() + 16, command.data(), 36);
  EXPECT_EQ(sent, expected);
  // The size goes out as decimal text with a newline, the request as a bare digit; both are
  // compared exactly.
  EXPECT_EQ(writes_to(BaseDriver::kBufferSize), std::vector<std::string>{"53\n"});
  EXPECT_EQ(writes_to(BaseDriver::kSmiRequest), std::vector<std::string>{"1"});
  EXPECT_TRUE(sim.machine.files().locks_held(BaseDriver::kSmiData).empty());
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
  EXPECT_TRUE(firmware.faults().empty());
}

TEST_F(SmiSysfs, BufferArgumentsLieAtTheAddressesInTheirRegisters) {
  // Different lengths and different fill values, so swapped or shifted arguments would show.
  std::vector<u8> first(16), second(8);
  for (u32 i = 0; i < 16; ++i) first[i] = static_cast<u8>(0x30 + i);
  for (u32 i = 0; i < 8; ++i) second[i] = static_cast<u8>(0x90 + i);
  std::vector<u32> seenAddresses;
  std::vector<u8> seenFirst(16), seenSecond(8);
  firmware.handle(0x0A, 0x01, [&](CallingInterfaceFirmware::Call& call) {
    // The second argument names result register 2 (word 5).
    seenAddresses = {call.arg[0], call.res[1]};
    EXPECT_TRUE(call.read(call.arg[0], seenFirst.data(), 16));
    EXPECT_TRUE(call.read(call.res[1], seenSecond.data(), 8));
    std::vector<u8> answer(16, 0xEE);
    EXPECT_TRUE(call.write(call.arg[0], answer.data(), 16));
    u8 mark[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(call.write(call.res[1], mark, 8));
    call.res[0] = 0;
  });
  CallIntfMessage message(0x0A, 0x01, {BufferArgument{0, first}, BufferArgument{5, second}});
  // 61 + 2 * 12 = 85 bytes before the data, and 16 + 8 bytes of data bring the message to 109.
  ASSERT_EQ(message.fixed(), 85u);
  ASSERT_EQ(message.size(), 109u);

  ASSERT_EQ(send(message), TRUE);
  EXPECT_EQ(message.status(), 0);
  u32 base = driver.physical_address();
  // The data follow the 53 command bytes in argument order: the first at 53, the second at 53 + 16
  // = 69.
  EXPECT_EQ(seenAddresses, (std::vector<u32>{base + 53, base + 69}));
  EXPECT_EQ(seenFirst, first);
  EXPECT_EQ(seenSecond, second);
  EXPECT_EQ(message.argument(0), std::vector<u8>(16, 0xEE));
  EXPECT_EQ(message.argument(1), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(message.reg(0), 0u) << "argument register cleared after the command";
  EXPECT_EQ(message.reg(5), 0u);

  std::vector<u8> sent = firmware.smis().at(0).bytes;
  // 53 + 16 + 8 = 77: the descriptors stay behind, and only the command and the argument data
  // reach the firmware.
  ASSERT_EQ(sent.size(), 77u);
  EXPECT_EQ(writes_to(BaseDriver::kBufferSize), std::vector<std::string>{"77\n"});
  // Registers start 4 bytes into the command, which itself starts at 16; register 5 is thus at 16
  // + 4 + 5 * 4, the 16 + 24 below.
  EXPECT_EQ(le32(sent, 16 + 4), base + 53) << "the register as the firmware received it";
  EXPECT_EQ(le32(sent, 16 + 24), base + 69);
  EXPECT_EQ(std::vector<u8>(sent.begin() + 53, sent.begin() + 69), first);
  EXPECT_EQ(std::vector<u8>(sent.begin() + 69, sent.end()), second);
  EXPECT_TRUE(firmware.faults().empty());
}

TEST_F(SmiSysfs, SizeChecksComeBeforeAnyFileIsTouched) {
  // With one argument the message has 61 + 12 + 100 = 173 bytes, so a shift of -101 leaves 72, not
  // even the descriptor. Without arguments 73 bytes are still needed. The case with both sizes
  // short gives 15, so the input is judged before the reply.
  struct Case {
    const char* name;
    u32 arguments;  // one argument of 100 bytes, or none
    s32 inDelta;    // from the message's size
    s32 outDelta;
    s32 status;
  } cases[] = {
      {"73 bytes without arguments", 0, 0, 0, 0},
      {"72 bytes without arguments", 0, -1, -1, 15},
      {"argument data one byte short", 1, -1, 0, 15},
      {"descriptors cut off", 1, -101, 0, 15},
      {"reply one byte short", 1, 0, -1, 16},
      {"exact sizes", 1, 0, 0, 0},
  };
  firmware.handle(1, 1, [](CallingInterfaceFirmware::Call& call) { call.res[0] = 0; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BufferArgument> arguments;
    if (c.arguments == 1) arguments.push_back(BufferArgument{1, std::vector<u8>(100, 0x5A)});
    CallIntfMessage message(1, 1, arguments);
    // The driver is shared by all the cases, so each one is measured against the counts it started
    // with.
    int before = driver.smi_requests();
    size_t sized = writes_to(BaseDriver::kBufferSize).size();
    EXPECT_EQ(sysfs(message, message.size() + c.inDelta, message.size() + c.outDelta), c.status);
    bool sent = c.status == 0;
    EXPECT_EQ(driver.smi_requests(), before + (sent ? 1 : 0));
    EXPECT_EQ(writes_to(BaseDriver::kBufferSize).size(), sized + (sent ? 1 : 0));
  }
}

TEST_F(SmiSysfs, FaultsOfEachFileAndTheirStatuses) {
  // The cases follow the order of the steps: open and lock "smi_data", read the size and address
  // files, make the buffer, write it, raise the SMI, read the answer. The two flags tell how far a
  // command got before its fault.
  struct Case {
    const char* name;
    void (*arm)(ktr::testkit::SimMachine& sim);
    s32 status;
    bool smiRaised;
    bool bufferMade;  // the SMI buffer was allocated, so it is wiped when freed
  } cases[] = {
      {"smi_data missing", [](auto& s) { s.machine.files().remove(BaseDriver::kSmiData); }, 7, false, false},
      {"smi_data locked elsewhere", [](auto& s) { s.machine.faults().refuse_lock(BaseDriver::kSmiData, EDEADLK); },
       8, false, false},
      {"size file missing", [](auto& s) { s.machine.files().remove(BaseDriver::kBufferSize); }, -1, false, false},
      {"address file missing", [](auto& s) { s.machine.files().remove(BaseDriver::kBufferAddress); }, -1, false,
       false},
      {"address does not parse", [](auto& s) { s.machine.files().add_text(BaseDriver::kBufferAddress, "zz\n"); },
       -1, false, false},
      {"smi_data refuses the write", [](auto& s) { s.machine.faults().fail(ktr::sim::Call::write, BaseDriver::kSmiData, EIO); },
       9, false, true},
      {"smi_request missing", [](auto& s) { s.machine.files().remove(BaseDriver::kSmiRequest); }, 7, false, true},
      {"smi_request refuses the write",
       [](auto& s) { s.machine.faults().fail(ktr::sim::Call::write, BaseDriver::kSmiRequest, EIO); }, 9, false, true},
      {"smi_data read fails",
       [](auto& s) { s.machine.faults().fail(ktr::sim::Call::read, BaseDriver::kSmiData, EIO); }, 15, true, true},
      {"lock interrupted once", [](auto& s) { s.machine.faults().interrupt(ktr::sim::Call::lock, BaseDriver::kSmiData); },
       0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed files and armed faults would leak into the next case, so each one gets its own
    // machine, driver and firmware.
    ktr::testkit::SimMachine fresh;
    BaseDriver freshDriver(fresh.machine);
    CallingInterfaceFirmware freshFirmware(freshDriver);
    // A nonzero firmware result is still a successful command: the function returns 0 and 0x77
    // arrives in register 4.
    freshFirmware.handle(2, 3, [](CallingInterfaceFirmware::Call& call) { call.res[0] = 0x77; });
    c.arm(fresh);
    CallIntfMessage message(2, 3, {BufferArgument{2, std::vector<u8>(12, 0xC3)}});
    // Set up just before the call, so that it can see the SMI buffer being wiped.
    ktr::testkit::WipeWatch wipes;
    ktr::LinuxRequest request{message.data(), message.size(), message.data(), message.size()};
    ktr::CallIntfArguments arguments{1, message.fixed(), 12};
    EXPECT_EQ(ktr::smi_command_sysfs(request, arguments), c.status);
    EXPECT_EQ(freshDriver.smi_requests(), c.smiRaised ? 1 : 0);
    // The buffer has 53 command bytes and 12 of argument data. It must be wiped on the failure
    // paths too, once it was made.
    EXPECT_EQ(wipes.saw(53 + 12), c.bufferMade);
    EXPECT_EQ(message.reg(2), 0u) << "the register never keeps a physical address";
    EXPECT_EQ(message.argument(0), std::vector<u8>(12, 0xC3)) << "the argument data are the caller's";
    // A failed command brings no result, even when the firmware ran and only the read of the
    // answer failed.
    EXPECT_EQ(message.reg(4), c.status == 0 ? 0x77u : 0u);
    EXPECT_TRUE(fresh.machine.files().locks_held(BaseDriver::kSmiData).empty());
    EXPECT_EQ(fresh.machine.open_descriptors(), 0u);
  }
}

TEST_F(SmiSysfs, NoMemoryForTheSmiBufferGivesMinusOneAndUndoesEverything) {
  firmware.handle(2, 3, [](CallingInterfaceFirmware::Call& call) { call.res[0] = 0; });
  CallIntfMessage message(2, 3, {BufferArgument{1, std::vector<u8>(20, 0x6B)}});
  u32 made = ktr::test::sweep_allocation_failures(
      [&] {
        // Each run works on a copy, so nothing an earlier run left in the registers can hide a
        // fault of this one.
        CallIntfMessage attempt = message;
        ktr::LinuxRequest request{attempt.data(), attempt.size(), attempt.data(), attempt.size()};
        s32 status = ktr::smi_command_sysfs(request, ktr::CallIntfArguments{1, attempt.fixed(), 20});
        // Tells a run hit by a failure from the last, undisturbed one; the first must give -1, the
        // second 0.
        EXPECT_EQ(status, ktr::test::allocation_failure_delivered() ? -1 : 0);
        EXPECT_EQ(attempt.reg(1), 0u);
      },
      [&](u32) {
        EXPECT_TRUE(sim.machine.files().locks_held(BaseDriver::kSmiData).empty());
        EXPECT_EQ(sim.machine.open_descriptors(), 0u);
      });
  EXPECT_EQ(made, 1u) << "one allocation: the SMI buffer";
  EXPECT_EQ(driver.smi_requests(), 1) << "only the run without a failure raised the SMI";
}

TEST_F(SmiSysfs, WithoutSysfsAndDeviceNodeTheCommandEndsWithStatus7) {
  sim.machine.files().remove(BaseDriver::kSmiData);
  CallIntfMessage message(1, 1);
  // With "smi_data" gone the command falls back to the device node, which is not there either, so
  // the call is FALSE and 7 is left in the message.
  EXPECT_EQ(send(message, 73, 73, KTRBAS_IOCTL_CALLINTF), FALSE);
  EXPECT_EQ(message.status(), 7);
  // A failure of a later step is reported the same way when no node is open.
  ktr::testkit::SimMachine other;
  BaseDriver otherDriver(other.machine);
  other.machine.faults().fail(ktr::sim::Call::write, BaseDriver::kSmiRequest, EIO);
  CallIntfMessage again(1, 1);
  // The sysfs path alone gives 9 for this fault, as the table of file faults shows; through the
  // entry point the failed fallback turns it into 7.
  EXPECT_EQ(send(again, 73, 73, KTRBAS_IOCTL_CALLINTF), FALSE);
  EXPECT_EQ(again.status(), 7);
}

TEST_F(SmiSysfs, ArgumentsAimedOutsideTheirPlaceAreRefusedUnsent) {
  // Registers are words 0 to 7, so 8 is the first one outside. 0x40000000 * 4 is 0 in 32 bits, so
  // a check made after scaling would let it pass as word 0. The data block has 16 bytes: a shift
  // of 9 makes the first argument end at 17, while 8 would still fit.
  struct Case {
    const char* name;
    u32 reg;
    s32 offsetShift;  // moves the first argument's data offset
  } cases[] = {
      {"register word 8", 8, 0},
      {"register word far away", 0x40000000, 0},
      {"data before the data block", 0, -1},
      {"data ending past the data block", 0, 9},
      {"data far away", 0, 0x10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallIntfMessage message(1, 1, {BufferArgument{c.reg, std::vector<u8>(8, 1)}, BufferArgument{1, std::vector<u8>(8, 2)}});
    // The data offset is the field at byte 8 of the first descriptor.
    message.set32(61 + 8, message.data_offset(0) + c.offsetShift);
    EXPECT_EQ(send(message), FALSE);
    EXPECT_EQ(message.status(), 271);
    EXPECT_EQ(driver.smi_requests(), 0);
    EXPECT_TRUE(writes_to(BaseDriver::kBufferSize).empty());
  }
  // Arguments may share bytes as long as they stay inside the block.
  CallIntfMessage shared(1, 1, {BufferArgument{0, std::vector<u8>(8, 1)}, BufferArgument{1, std::vector<u8>(8, 2)}});
  // Moves the second argument to 4 bytes after the first, so bytes 4 to 7 of the block belong to
  // both.
  shared.set32(61 + 12 + 8, shared.data_offset(0) + 4);
  EXPECT_EQ(send(shared), TRUE);
  EXPECT_EQ(shared.status(), 0);
}

TEST_F(SmiSysfs, ThreadsOfOneProcessTakeTurnsInTheOneBuffer) {
  // The answer mixes a value from the buffer with one from a register, so a command that met
  // another thread's data or registers gives a wrong sum. For thread 2, round 5 it is 2005 * 3 + 2
  // = 6017.
  firmware.handle(5, 5, [](CallingInterfaceFirmware::Call& call) {
    u32 value = 0;
    call.read(call.arg[0], &value, 4);
    // Invites another thread to run in the middle of an SMI, when the buffer is in use.
    std::this_thread::yield();
    call.res[0] = 0;
    call.res[1] = value * 3 + call.arg[1];
  });
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  // One counter per thread, so the threads share no count and the comparison is made after they
  // have joined.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        u32 value = static_cast<u32>(t * 1000 + r);
        std::vector<u8> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        CallIntfMessage message(5, 5, {BufferArgument{0, bytes}});
        message.set_reg(1, static_cast<u32>(t));
        u32 returned;
        s32 ok = UMLXDeviceIoControl(0, KTRBAS_IOCTL_CALLINTF_BUFFERS, message.data(), message.size(), message.data(),
                                     message.size(), &returned, nullptr);
        if (ok != TRUE || message.status() != 0 || message.reg(5) != value * 3 + static_cast<u32>(t)) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // 6 * 40 = 240 SMIs: no command was lost and none was sent twice.
  EXPECT_EQ(driver.smi_requests(), kThreads * kRounds);
}

// "smi_data" as a real file, so that a record lock of another process holds
// against this one as it would on the driver's file.
TEST(SmiSysfsLock, ACommandWaitsWhileAnotherProcessHoldsTheLock) {
  ktr::testkit::SimMachine sim;
  BaseDriver driver(sim.machine);
  // The simulated attribute makes way for a file on disk, which the child can open and lock by its
  // path.
  sim.machine.files().remove(BaseDriver::kSmiData);
  // Longer than the 53 bytes of a command and all zero, so the child can tell whether anything was
  // written.
  std::string real = sim.provide(BaseDriver::kSmiData, std::string(64, '\0'));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  ktr::testkit::ChildProcess holder([&] {
    int fd = ::open(real.c_str(), O_RDWR);
    if (fd < 0 || ::lockf(fd, F_LOCK, 0) != 0) return 1;
    // Sent only once the lock is held; without this signal the command could run first and never
    // have to wait.
    if (::write(ready[1], "x", 1) != 1) return 2;
    // The command has the time to try; what it may not do while the lock
    // is held here is write the buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Looked at before the unlock, because the waiting command may write as soon as the lock is
    // free.
    const bool untouched = ktr::testkit::read_file(real) == std::string(64, '\0');
    ::lockf(fd, F_ULOCK, 0);
    ::close(fd);
    return untouched ? 0 : 3;
  });
  char byte;
  // Blocks until the child reports that it holds the lock.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  CallIntfMessage message(3, 4);
  message.set_reg(0, 0x12345678);
  ktr::LinuxRequest request{message.data(), message.size(), message.data(), message.size()};
  EXPECT_EQ(ktr::smi_command_sysfs(request, ktr::CallIntfArguments{0, 61, 0}), 0);
  EXPECT_EQ(holder.wait(), 0) << "3: the command wrote the buffer while another process held the lock";
  // The real file holds the SMI buffer the library wrote once the lock was its own.
  std::string written = ktr::testkit::read_file(real);
  // The file keeps its 64 bytes or more; the first 53 are the command.
  ASSERT_GE(written.size(), 53u);
  u32 signature;
  std::memcpy(&signature, written.data(), 4);
  EXPECT_EQ(signature, 0x534D4931u);
  EXPECT_EQ(driver.smi_requests(), 1);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
