// The port space behind the port instructions and "/dev/port", and the I/O
// privilege level that guards the instructions.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "sim/sim_host.h"

namespace {

using ktr::sim::PortAccess;
using ktr::sim::PortDevice;
using ktr::sim::PortDirection;
using ktr::sim::PortPath;
using ktr::sim::SimHost;

// A register file behind an index port and a data port, as a CMOS bank.
class IndexedRegisters : public PortDevice {
 public:
  // A port other than index_port counts as the data port, so the device is to be attached to the
  // index port and one neighbour.
  explicit IndexedRegisters(uint16_t index_port = 0x70) : index_port_(index_port) {}
  uint32_t read_port(uint16_t port, unsigned) override { return port == index_port_ ? index_ : registers_[index_]; }
  void write_port(uint16_t port, unsigned, uint32_t value) override {
    if (port == index_port_) {
      // The mask keeps the index within 0 to 127, the bounds of registers_; a write of 0x8A
      // selects 0x0A.
      index_ = static_cast<uint8_t>(value & 0x7F);
    } else {
      // A wider value is cut to its low byte. The index stays as it is, so repeated data accesses
      // hit the same register.
      registers_[index_] = static_cast<uint8_t>(value);
    }
  }
  uint16_t index_port_;
  uint8_t registers_[128] = {};
  uint8_t index_ = 0;
};

TEST(SimPorts, PortsNobodyDecodesFloatHigh) {
  SimHost machine;
  // Without the raised level the accesses below would not reach the bus or its log.
  ASSERT_EQ(machine.iopl(3), 0);
  EXPECT_EQ(machine.inb(0x80), 0xFF);
  EXPECT_EQ(machine.inw(0xB2), 0xFFFF);
  // The answer is all ones at the width asked for: 8, 16 or 32 bits.
  EXPECT_EQ(machine.inl(0xCF8), 0xFFFFFFFFu);
  machine.outb(0x80, 0x12);  // goes nowhere, but is seen on the bus
  auto log = machine.ports().log();
  ASSERT_EQ(log.size(), 4u);
  // Three reads come before it, so the write is entry 3. The second field is the width in bytes.
  EXPECT_EQ(log[3], (PortAccess{0x80, 1, PortDirection::write, 0x12, PortPath::instruction}));
}

TEST(SimPorts, HandlersAndDevicesAnswerTheirPorts) {
  SimHost machine;
  auto cmos = std::make_shared<IndexedRegisters>();
  cmos->registers_[0x0A] = 0x26;
  // Two ports from 0x70 on: 0x70 selects the register and 0x71 carries its data.
  machine.ports().attach(0x70, 2, cmos);
  std::vector<uint32_t> apm_writes;
  machine.ports().on_write(0xB2, [&](uint16_t, unsigned, uint32_t value) { apm_writes.push_back(value); });
  machine.ports().set_value(0x64, 0x1C);
  machine.iopl(3);
  machine.outb(0x70, 0x0A);
  EXPECT_EQ(machine.inb(0x71), 0x26);
  machine.outb(0x71, 0x27);
  EXPECT_EQ(cmos->registers_[0x0A], 0x27);
  // The handler gets the word in one call, 0xA55A with nothing split off for port 0xB3.
  machine.outw(0xB2, 0xA55A);
  EXPECT_EQ(apm_writes, std::vector<uint32_t>{0xA55A});
  EXPECT_EQ(machine.inb(0x64), 0x1C);
  // A word read of a fixed value gives 0x001C; the unclaimed port above it does not add a high
  // byte of 0xFF.
  EXPECT_EQ(machine.inw(0x64), 0x1C);
  // Just the read and the write of the data port; the index write went to 0x70 and is filtered
  // out.
  auto at71 = machine.ports().log_of(0x71);
  ASSERT_EQ(at71.size(), 2u);
  EXPECT_EQ(at71[0].direction, PortDirection::read);
  EXPECT_EQ(at71[1].value, 0x27u);
  machine.ports().clear_log();
  machine.inb(0x71);
  EXPECT_EQ(machine.ports().log().size(), 1u);
  // With logging off the port is still read, but the count stays at the one entry made since
  // clear_log.
  machine.ports().set_logging(false);
  machine.inb(0x71);
  EXPECT_EQ(machine.ports().log().size(), 1u);
}

TEST(SimPorts, InstructionsWithoutTheIoPrivilegeAreRecordedAndDoNothing) {
  SimHost machine;
  bool written = false;
  machine.ports().on_write(0x70, [&](uint16_t, unsigned, uint32_t) { written = true; });
  machine.ports().set_value(0x71, 0x00);
  // The port holds 0x00, so 0xFF shows that the read did not get through to it.
  EXPECT_EQ(machine.inb(0x71), 0xFF);
  machine.outb(0x70, 0x0C);
  ASSERT_EQ(machine.iopl(3), 0);
  ASSERT_EQ(machine.iopl(0), 0);  // dropped again before the next access
  // The level in force at the time of the access counts, not one held earlier.
  machine.outw(0x70, 0x1234);
  EXPECT_FALSE(written);
  EXPECT_TRUE(machine.ports().log().empty());
  auto faults = machine.unprivileged_port_accesses();
  // One entry for each of the three attempts, in order, kept apart from the ordinary log, which
  // stays empty.
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0], (PortAccess{0x71, 1, PortDirection::read, 0xFF, PortPath::instruction}));
  EXPECT_EQ(faults[1], (PortAccess{0x70, 1, PortDirection::write, 0x0C, PortPath::instruction}));
  EXPECT_EQ(faults[2].width, 2u);
}

TEST(SimPorts, TheIoPrivilegeLevelIsTrackedAndCanBeRefused) {
  SimHost machine;
  EXPECT_EQ(machine.iopl_level(), 0);
  // Levels run from 0 to 3, so 4 and -1 are rejected as invalid and not for lack of privilege.
  EXPECT_EQ(machine.iopl(4), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(machine.iopl(-1), -1);
  ASSERT_EQ(machine.iopl(3), 0);
  EXPECT_EQ(machine.iopl_level(), 3);
  ASSERT_EQ(machine.iopl(0), 0);
  machine.faults().refuse_iopl();
  EXPECT_EQ(machine.iopl(3), -1);
  EXPECT_EQ(errno, EPERM);
  // A refused raise leaves the level as it was.
  EXPECT_EQ(machine.iopl_level(), 0);
  EXPECT_EQ(machine.iopl(3), 0);  // the refusal was for one call
  machine.faults().refuse_iopl(EPERM, ktr::sim::Repeat::always);
  // The level is 3 at this point, so this is a real lowering, and it passes although a persistent
  // refusal is armed. The raises to 3 and 2 after it are both refused.
  EXPECT_EQ(machine.iopl(0), 0);  // lowering needs no privilege
  EXPECT_EQ(machine.iopl(3), -1);
  EXPECT_EQ(machine.iopl(2), -1);
}

TEST(SimPorts, AHandlerMayItselfTouchPorts) {
  // An interrupt port whose handler writes a result into a CMOS bank, as a
  // modelled firmware handler does.
  SimHost machine;
  auto cmos = std::make_shared<IndexedRegisters>(0x72);
  machine.ports().attach(0x72, 2, cmos);
  // The handler calls back into the port space while the outer outb is still under way, so a write
  // has to tolerate being re-entered. It selects register 0x20 and stores 0x41 + 1 = 0x42 there.
  machine.ports().on_write(0xB2, [&](uint16_t, unsigned, uint32_t value) {
    machine.ports().write(0x72, 1, 0x20, PortPath::instruction);
    machine.ports().write(0x73, 1, value + 1, PortPath::instruction);
  });
  machine.iopl(3);
  machine.outb(0xB2, 0x41);
  EXPECT_EQ(cmos->registers_[0x20], 0x42);
  auto log = machine.ports().log();
  ASSERT_EQ(log.size(), 3u);
  // The outer write is logged before its handler runs, so 0xB2 comes first and the nested writes
  // to 0x72 and 0x73 follow.
  EXPECT_EQ(log[0].port, 0xB2);
  EXPECT_EQ(log[2].port, 0x73);
}

TEST(SimPorts, DevPortTransfersBytesAtThePortOffset) {
  SimHost machine;
  auto cmos = std::make_shared<IndexedRegisters>();
  cmos->registers_[0x10] = 0x44;
  machine.ports().attach(0x70, 2, cmos);
  int fd = machine.open("/dev/port", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  uint8_t index = 0x10;
  // The file offset is the port number: this byte goes to 0x70 and selects register 0x10, which
  // the read at 0x71 then returns.
  ASSERT_EQ(machine.pwrite(fd, &index, 1, 0x70), 1);
  ASSERT_EQ(machine.lseek(fd, 0x71, SEEK_SET), 0x71);
  uint8_t value = 0;
  ASSERT_EQ(machine.read(fd, &value, 1), 1);
  EXPECT_EQ(value, 0x44);
  // Two bytes are two byte-wide accesses to consecutive ports.
  uint8_t pair[2];
  // Both halves of the device answer: 0x70 gives back the index and 0x71 the register it selects.
  ASSERT_EQ(machine.pread(fd, pair, 2, 0x70), 2);
  EXPECT_EQ(pair[0], 0x10);
  EXPECT_EQ(pair[1], 0x44);
  // The kernel makes these accesses: no I/O privilege is needed.
  EXPECT_TRUE(machine.unprivileged_port_accesses().empty());
  auto log = machine.ports().log();
  // One access for the pwrite, one for the read and two for the pread make four; lseek touches no
  // port.
  ASSERT_EQ(log.size(), 4u);
  for (const PortAccess& access : log) EXPECT_EQ(access.path, PortPath::dev_port);
  // Transfers stop at the last port.
  uint8_t tail[4];
  // Two ports, 0xFFFE and 0xFFFF, are left, so 2 of the 4 bytes are transferred. At 0x10000 the
  // answer is 0, as at the end of a file, and not an error.
  EXPECT_EQ(machine.pread(fd, tail, 4, 0xFFFE), 2);
  EXPECT_EQ(machine.pread(fd, tail, 4, 0x10000), 0);
  machine.close(fd);
}

}  // namespace
