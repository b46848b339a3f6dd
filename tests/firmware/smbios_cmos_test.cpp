// CMOS requests, CMOS ranges with the clock wait, and the four checksums.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/faults.h"
#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_server.h"

namespace {

using ktr::testkit::CmosAccess;
using ktr::testkit::FirmwareDevice;

// Command blocks hold buffer addresses in 32-bit fields, so the tests need pointers that fit in 32
// bits.
u32 address_of(const void* pointer) { return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer)); }

// Packs a range command: ports low byte first, then the first and last offsets, both inclusive,
// and the buffer address at parameter byte 8.
s32 cmos_range(u32 command, u16 indexPort, u16 dataPort, u8 first, u8 last, u8* buffer) {
  SMBIOSCmdBlock block{};
  block.command = command;
  u8* p = block.parameters;
  p[0] = static_cast<u8>(indexPort);
  p[1] = static_cast<u8>(indexPort >> 8);
  p[2] = static_cast<u8>(dataPort);
  p[3] = static_cast<u8>(dataPort >> 8);
  p[4] = first;
  p[5] = last;
  u32 address = address_of(buffer);
  std::memcpy(p + 8, &address, 4);
  return SMBIOSProcessCommand(&block);
}

TEST(CmosCmd, SendsOneRequestAndReportsTheDriverStatus) {
  FirmwareDevice device;
  device.cmos[0x70][0x20] = 0x5A;
  CMOSRequest request = {};
  request.function = CMOS_FUNCTION_READ;
  request.indexPort = 0x70;
  request.dataPort = 0x71;
  request.cmosOffset = 0x20;
  // One object serves as input and output, so the reply overwrites the request.
  EXPECT_EQ(CMOSCmd(&request, &request), 0);
  EXPECT_EQ(request.value, 0x5A);
  device.refuse_at = 1;
  EXPECT_EQ(CMOSCmd(&request, &request), -1);
  EXPECT_EQ(request.driverStatus, -1);
  EXPECT_EQ(CMOSCmd(nullptr, &request), -1);
}

TEST(CmosRange, ReadsAndWritesEveryOffsetOfTheRange) {
  FirmwareDevice device;
  for (u32 i = 0; i < 256; ++i) device.cmos[0x72][i] = static_cast<u8>(i ^ 0x5A);
  std::vector<u8> out(256, 0);
  // Both ends are included: 0x40 to 0x43 fills four bytes and leaves out[4] alone.
  EXPECT_EQ(cmos_range(10, 0x72, 0x73, 0x40, 0x43, out.data()), 0);
  EXPECT_EQ(out[0], 0x40 ^ 0x5A);
  EXPECT_EQ(out[3], 0x43 ^ 0x5A);
  EXPECT_EQ(out[4], 0);
  std::vector<u8> in = {9, 8, 7};
  // The range ends at the highest offset, where an 8-bit counter would wrap to 0 instead of
  // passing the end.
  EXPECT_EQ(cmos_range(11, 0x72, 0x73, 0xFD, 0xFF, in.data()), 0);
  EXPECT_EQ(device.cmos[0x72][0xFF], 7);
  // A reversed range is empty and succeeds before the null buffer matters.
  EXPECT_EQ(cmos_range(10, 0x72, 0x73, 5, 4, nullptr), 0);
}

TEST(CmosRange, TheWholeBankOnTheClockPortsWaitsOnlyForTheClockBytes) {
  FirmwareDevice device;
  std::vector<u8> out(256);
  EXPECT_EQ(cmos_range(10, 0x70, 0x71, 0, 255, out.data()), 0);
  u32 statusReads = 0;
  u32 reads = 0;
  for (const CmosAccess& access : device.cmos_log) {
    ASSERT_FALSE(access.write);
    ++reads;
  }
  // Each of offsets 0 to 9 is preceded by one read of status register A.
  for (u32 i = 0; i + 1 < device.cmos_log.size() && i < 20; i += 2) {
    // Even log entries are the status reads, odd ones the clock bytes they precede.
    EXPECT_EQ(device.cmos_log[i].offset, 0x0A);
    ++statusReads;
  }
  EXPECT_EQ(statusReads, 10u);
  EXPECT_EQ(reads, 256u + 10u);
  EXPECT_EQ(device.cmos_log.back().offset, 255);
}

TEST(CmosRange, TheClockWaitReadsStatusAUpToFiveTimesAndNeverWritesIt) {
  struct Case {
    u32 busyReads;
    u32 statusReads;
  };
  // The wait takes one read more than the busy count, up to five: 2 busy reads need 3, while 9
  // stop at 5 and the write goes ahead anyway.
  const Case cases[] = {{0, 1}, {2, 3}, {4, 5}, {9, 5}};
  for (const Case& c : cases) {
    FirmwareDevice device;
    device.clock_busy_reads = c.busyReads;
    u8 value = 0x11;
    EXPECT_EQ(cmos_range(11, 0x70, 0x71, 5, 5, &value), 0);
    u32 statusReads = 0;
    for (const CmosAccess& access : device.cmos_log) {
      if (access.offset == 0x0A) {
        EXPECT_FALSE(access.write);
        ++statusReads;
      }
    }
    EXPECT_EQ(statusReads, c.statusReads) << c.busyReads;
    EXPECT_EQ(device.cmos[0x70][5], 0x11);
  }
}

TEST(CmosRange, AFailedAccessStopsWithTwelveAndKeepsWhatWasRead) {
  FirmwareDevice device;
  device.cmos[0x74][1] = 0xAB;
  device.fail_cmos_at = 2;
  std::vector<u8> out(4, 0xEE);
  // The second access fails, so only the byte read before it reaches the buffer.
  EXPECT_EQ(cmos_range(10, 0x74, 0x75, 1, 4, out.data()), 12);
  EXPECT_EQ(out, (std::vector<u8>{0xAB, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(cmos_range(10, 0x74, 0x75, 1, 4, nullptr), 2);
}

TEST(CmosChecksum, TheFourTypes) {
  struct Case {
    u8 type;
    std::vector<u8> bytes;
    std::vector<u8> expected;  // at the checksum offset and after it
  };
  // Type 0 stores the 16-bit sum high byte first: 0xFF + 0xFF + 0x03 = 0x0201. Type 1 stores only
  // the low byte and leaves its neighbour at 0xEE. Type 3 stores the negated sum, so 1 + 2 becomes
  // 0xFFFD. Type 4 writes nothing.
  const Case cases[] = {
      {0, {0xFF, 0xFF, 0x03}, {0x02, 0x01}},
      {1, {0xFF, 0xFF, 0x03}, {0x01, 0xEE}},
      {2, {'a', 'b', 'c'}, {0x0A, 0x21}},
      {3, {1, 2}, {0xFF, 0xFD}},
      {4, {1, 2}, {0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    FirmwareDevice device;
    auto& bank = device.cmos[0x70];
    bank.fill(0);
    for (u32 i = 0; i < c.bytes.size(); ++i) bank[0x40 + i] = c.bytes[i];
    bank[0x50] = bank[0x51] = 0xEE;
    SMBIOSCMOSCkSum(0x70, 0x71, c.type, 0x40, static_cast<u8>(0x40 + c.bytes.size() - 1), 0x50);
    EXPECT_EQ(bank[0x50], c.expected[0]) << int(c.type);
    EXPECT_EQ(bank[0x51], c.expected[1]) << int(c.type);
  }
}

TEST(CmosChecksum, AnEmptyRangeTouchesNothing) {
  FirmwareDevice device;
  // Equal offsets count as empty here, unlike in the range commands, where 5 to 5 writes one byte.
  SMBIOSCMOSCkSum(0x70, 0x71, 1, 0x40, 0x40, 0x50);
  SMBIOSCMOSCkSum(0x70, 0x71, 1, 0x41, 0x40, 0x50);
  EXPECT_EQ(device.cmos_requests(), 0u);
  SMBIOSCMOSCkSum(0x70, 0x71, 1, 0x00, 0xFF, 0x50);
  // 256 reads and one checksum write. No status reads are added, although these are the clock
  // ports.
  EXPECT_EQ(device.cmos_requests(), 257u);
}

// A checksum over bytes that were not read would replace the right one: any
// failed read leaves the stored checksum alone, and every byte is still read.
TEST(CmosChecksum, AFailedRequestWritesNothing) {
  for (u32 failing : {1u, 2u, 3u}) {
    FirmwareDevice device;
    auto& bank = device.cmos[0x70];
    bank[0x40] = 1;
    bank[0x41] = 2;
    bank[0x42] = 3;
    bank[0x50] = bank[0x51] = 0xEE;
    device.fail_cmos_at = failing;
    SMBIOSCMOSCkSum(0x70, 0x71, 0, 0x40, 0x42, 0x50);
    EXPECT_EQ(bank[0x50], 0xEE) << failing;
    EXPECT_EQ(bank[0x51], 0xEE) << failing;
    EXPECT_EQ(device.cmos_requests(), 3u) << "the three reads, no write";
  }
}

// Port faults on the machine ("/dev/port") during the first CMOS byte read
// of a range at 0x40 to 0x42 on the ports 0x72/0x73, which hold 1, 2 and 3;
// the byte read's request still reports success and the byte reads as 0xFF.
struct PortFault {
  const char* name;
  void (*arm)(ktr::sim::Faults&);
  bool bytesRead;  // every byte read right
};

const PortFault kPortFaults[] = {
    {"no fault", [](ktr::sim::Faults&) {}, true},
    // The first read of a byte read is the previous index, which only
    // decides the restore: the bytes are right.
    {"previous index unread", [](ktr::sim::Faults& f) { f.fail(ktr::sim::Call::read, "/dev/port", EIO); }, true},
    // The first byte's index and then its data read fail.
    {"data read failed",
     [](ktr::sim::Faults& f) {
       f.fail(ktr::sim::Call::read, "/dev/port", EIO).fail(ktr::sim::Call::read, "/dev/port", EIO);
     },
     false},
    {"data read short", [](ktr::sim::Faults& f) { f.short_read("/dev/port", 1).short_read("/dev/port", 0); }, false},
    // Selecting the first byte's offset failed: another byte was read.
    {"offset not selected", [](ktr::sim::Faults& f) { f.fail(ktr::sim::Call::write, "/dev/port", EIO); }, false},
    {"every read failed",
     [](ktr::sim::Faults& f) { f.fail(ktr::sim::Call::read, "/dev/port", EIO, ktr::sim::Repeat::always); }, false},
};

// A server whose CMOS at 0x40 to 0x42 (ports 0x72/0x73) holds 1, 2 and 3,
// reached through "/dev/port".
void fill_range(ktr::testkit::SimulatedServer& server) {
  pMIOCtxData->portAccessMode = MIO_PORT_ACCESS_DEV_PORT;
  for (u8 i = 0; i < 3; ++i) server.ports.upper->set_byte(0x40 + i, i + 1);
}

// The checksum writes nothing when a byte it summed was not read right.
TEST(CmosChecksum, AFailedPortReadInsideTheByteReadWritesNothing) {
  for (const PortFault& c : kPortFaults) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimulatedServer server;
    fill_range(server);
    auto& upper = *server.ports.upper;
    upper.set_byte(0x50, 0xEE);
    upper.set_byte(0x51, 0xEE);
    c.arm(server.machine.sim.machine.faults());
    SMBIOSCMOSCkSum(0x72, 0x73, 0, 0x40, 0x42, 0x50);
    server.machine.sim.machine.faults().clear();
    EXPECT_EQ(upper.byte(0x50), c.bytesRead ? 0x00 : 0xEE);
    EXPECT_EQ(upper.byte(0x51), c.bytesRead ? 0x06 : 0xEE);
  }
}

// A range read whose byte read met a failed port access stops with 12 at
// that byte, as when the request itself fails: nothing of it is stored.
TEST(CmosRange, AFailedPortReadInsideTheByteReadStopsWithTwelve) {
  for (const PortFault& c : kPortFaults) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimulatedServer server;
    fill_range(server);
    std::vector<u8> out(3, 0xEE);
    c.arm(server.machine.sim.machine.faults());
    EXPECT_EQ(cmos_range(10, 0x72, 0x73, 0x40, 0x42, out.data()), c.bytesRead ? 0 : 12);
    server.machine.sim.machine.faults().clear();
    EXPECT_EQ(out, c.bytesRead ? (std::vector<u8>{1, 2, 3}) : (std::vector<u8>{0xEE, 0xEE, 0xEE}));
  }
}

// The byte read itself still reports success for a failed data read: only
// the checksum, which writes from what it read, looks at the port accesses.
TEST(CmosChecksum, TheByteReadStillReportsSuccess) {
  ktr::testkit::SimulatedServer server;
  pMIOCtxData->portAccessMode = MIO_PORT_ACCESS_DEV_PORT;
  server.ports.upper->set_byte(0x40, 0x12);
  server.machine.sim.machine.faults().fail(ktr::sim::Call::read, "/dev/port", EIO).fail(ktr::sim::Call::read,
                                                                                        "/dev/port", EIO);
  u8 value = 0;
  EXPECT_EQ(CMOSByteRead(0x40, &value, 0x72, 0x73), 0);
  EXPECT_EQ(value, 0xFF);
  CMOSRequest request = {};
  request.function = CMOS_FUNCTION_READ;
  request.indexPort = 0x72;
  request.dataPort = 0x73;
  request.cmosOffset = 0x40;
  server.machine.sim.machine.faults().fail(ktr::sim::Call::read, "/dev/port", EIO).fail(ktr::sim::Call::read,
                                                                                        "/dev/port", EIO);
  EXPECT_EQ(CMOSCmd(&request, &request), 0);
  EXPECT_EQ(request.commandStatus, 0);
  EXPECT_EQ(request.value, 0xFF);
}

}  // namespace
