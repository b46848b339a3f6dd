// General requests served from memory, the firmware tables, the ports, the
// APM handler and PCI configuration space.
#include <gtest/gtest.h>

#include "testkit/devframe_dispatcher.h"

namespace {

using ktr::testkit::DispatcherFixture;
using ktr::testkit::RequestBuffer;

// What the fake table and memory readers saw; they fill with 0xB0 + offset.
struct ReadLog {
  static inline u32 address, length;
  static inline int calls;
  static inline u32 result = TRUE;
  // Clears the record before a request, so that calls == 0 or length == 0 afterwards means the
  // reader was not reached.
  static void reset(u32 answer = TRUE) {
    address = length = 0;
    calls = 0;
    result = answer;
  }
  // Fills the buffer even when it is told to fail, so a test can tell whether the dispatcher goes
  // by the result.
  static u32 read(u32 at, void* buffer, u32 count) {
    address = at;
    length = count;
    ++calls;
    for (u32 i = 0; i < count; ++i) static_cast<u8*>(buffer)[i] = static_cast<u8>(0xB0 + i);
    return result;
  }
  static u32 write(u32 at, const void*, u32 count) {
    address = at;
    length = count;
    ++calls;
    return result;
  }
};

class DispatcherTables : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    ReadLog::reset();
    // Wrapped because this back end returns booln, while the table readers return the u32 of
    // ReadLog::read directly.
    backends.physical_memory_read = [](u32 at, void* buffer, u32 count) -> booln {
      return ReadLog::read(at, buffer, count) != 0 ? TRUE : FALSE;
    };
    backends.smbios_table_read = ReadLog::read;
    backends.pci_irq_table_read = ReadLog::read;
    backends.rci_table_read = ReadLog::read;
    backends.rci_table_write = ReadLog::write;
  }
  // Copies bytes because the records are packed: the RCI record, for one, has a 32-bit field at
  // offset 5.
  static void put16(u8* record, size_t offset, u16 value) { std::memcpy(record + offset, &value, 2); }
  static void put32(u8* record, size_t offset, u32 value) { std::memcpy(record + offset, &value, 4); }
  // A read request of count elements of size bytes at address.
  static RequestBuffer read_request(size_t size, u32 address, u32 count, u32 element) {
    RequestBuffer buf(size);
    buf.set32(20, address);
    buf.set32(24, count);
    buf.set32(28, element);
    return buf;
  }
};

// A 64-byte buffer leaves 16 bytes of room. 0x40000001 elements of 4 bytes would come to just 4 in
// 32-bit arithmetic and seem to fit, yet they must be refused with status 16 before anything is
// read.
TEST_F(DispatcherTables, PhysicalMemoryReadWithinTheRoom) {
  struct Case {
    u32 count, element;
    booln readResult;
    s32 status;
    u32 returned;
    int reads;
  } cases[] = {
      {16, 1, TRUE, 0, 64, 1},       // exactly the room
      {17, 1, TRUE, 16, 48, 0},      // one byte above it
      {4, 4, TRUE, 0, 64, 1},
      {0x40000001, 4, TRUE, 16, 48, 0},  // the product wraps in 32 bits
      {8, 1, FALSE, 2, 48, 1},
  };
  // The three sub-functions take the same layout and must give the same answers.
  for (u32 subFunction : {0u, 24u, 32u}) {
    for (const auto& c : cases) {
      ReadLog::reset(c.readResult);
      RequestBuffer buf = read_request(64, 0xF0000, c.count, c.element);
      EXPECT_EQ(general(buf, subFunction), TRUE);
      EXPECT_EQ(buf.status(), c.status) << subFunction << " " << c.count;
      // The count grows past the 48 header bytes only when the read succeeds, here to 48 + 16 =
      // 64.
      EXPECT_EQ(returned, c.returned) << subFunction << " " << c.count;
      EXPECT_EQ(ReadLog::calls, c.reads);
      if (c.reads == 1) {
        EXPECT_EQ(ReadLog::address, 0xF0000u);
      }
    }
  }
}

TEST_F(DispatcherTables, InformationRecordsAreCopiedWhole) {
  // The four records get ranges of values that do not overlap, so a copy from the wrong record
  // cannot match.
  for (u32 i = 0; i < 28; ++i) pUHCDG->smbiosTableInfo[i] = static_cast<u8>(0x10 + i);
  for (u32 i = 0; i < 26; ++i) pUHCDG->mpTableInfo[i] = static_cast<u8>(0x40 + i);
  for (u32 i = 0; i < 9; ++i) pUHCDG->hostSysInfo[i] = static_cast<u8>(0x70 + i);
  for (u32 i = 0; i < 17; ++i) pUHCDG->rciTableInfo[i] = static_cast<u8>(0x90 + i);
  struct Case {
    u32 subFunction;
    const u8* record;
    u32 length;
  } cases[] = {{20, pUHCDG->hostSysInfo, 9},
               {21, pUHCDG->smbiosTableInfo, 28},
               {23, pUHCDG->mpTableInfo, 26},
               {28, pUHCDG->rciTableInfo, 17}};
  for (const auto& c : cases) {
    RequestBuffer buf(48, 0xEE);
    EXPECT_EQ(general(buf, c.subFunction), TRUE);
    EXPECT_EQ(buf.status(), 0);
    EXPECT_EQ(returned, 48u);
    EXPECT_EQ(0, std::memcmp(buf.data() + 20, c.record, c.length)) << c.subFunction;
    // The SMBIOS record ends exactly at 20 + 28 = 48, the end of the buffer, and there is no byte
    // behind it to look at.
    if (20 + c.length < 48) {
      EXPECT_EQ(buf.bytes[20 + c.length], 0xEE) << "nothing past the record";
    }
  }
}

TEST_F(DispatcherTables, RoutingTableRead) {
  u8* info = pUHCDG->smbiosTableInfo;
  put32(info, 20, 0xF1230);
  put32(info, 24, 200);
  // Address and length are already filled in, so only the presence word at offset 18 can be the
  // reason for -1.
  RequestBuffer absent(96);
  EXPECT_EQ(general(absent, 10), TRUE);
  EXPECT_EQ(absent.status(), -1) << "not present";
  put16(info, 18, 1);
  // At least 48 bytes of room are required: 95 - 48 = 47 is too little and gives 16. Above that
  // the length is the smaller of room and table, so 300 - 48 = 252 is cut to the table's 200.
  struct Case {
    u32 outSize;
    booln readResult;
    s32 status;
    u32 length;
  } cases[] = {{95, TRUE, 16, 0}, {96, TRUE, 0, 48}, {300, TRUE, 0, 200}, {96, FALSE, 9, 48}};
  for (const auto& c : cases) {
    ReadLog::reset(c.readResult);
    RequestBuffer buf(c.outSize);
    EXPECT_EQ(general(buf, 10), TRUE);
    EXPECT_EQ(buf.status(), c.status) << c.outSize;
    EXPECT_EQ(ReadLog::length, c.length) << c.outSize;
    // A failed read was asked for 48 bytes but adds nothing to the count.
    EXPECT_EQ(returned, 48u + (c.status == 0 ? c.length : 0)) << c.outSize;
    if (c.length != 0) {
      EXPECT_EQ(ReadLog::address, 0xF1230u);
    }
  }
}

// The table runs from 0xE1000 up to, but not including, 0xE1200. A request outside it gives -1 and
// one too big for the buffer gives 16. Where both apply, as with 2 elements of 0x80000000 bytes,
// the answer is -1, so the table's limits are checked first.
TEST_F(DispatcherTables, StructureTableReadStaysInsideTheTable) {
  u8* info = pUHCDG->smbiosTableInfo;
  put16(info, 0, 1);
  put32(info, 4, 0xE1000);
  put16(info, 8, 0x200);
  struct Case {
    u32 address, count, element;
    size_t size;
    s32 status;
  } cases[] = {
      {0xE1000, 16, 1, 64, 0},       {0xE1000 + 0x1F0, 16, 1, 64, 0},  // ends at the table's end
      {0xE1000 + 0x1F1, 16, 1, 64, -1}, {0xE0FFF, 4, 1, 64, -1},       // before the table
      {0xE1000, 17, 1, 64, 16},      {0xFFFFFFF0, 0x20, 1, 64, -1},     // the sum wraps in 32 bits
      {0xE1000, 2, 0x80000000, 64, -1},
  };
  for (const auto& c : cases) {
    ReadLog::reset();
    RequestBuffer buf = read_request(c.size, c.address, c.count, c.element);
    EXPECT_EQ(general(buf, 22), TRUE);
    EXPECT_EQ(buf.status(), c.status) << std::hex << c.address << " " << c.count;
    // The reader is called only for requests that passed both checks.
    EXPECT_EQ(ReadLog::calls, c.status == 0 ? 1 : 0);
  }
  ReadLog::reset(FALSE);
  RequestBuffer failing = read_request(64, 0xE1000, 8, 1);
  EXPECT_EQ(general(failing, 22), TRUE);
  // A failed read gives -1 here, against 2 for physical memory and 9 for the routing table.
  EXPECT_EQ(failing.status(), -1);
}

TEST_F(DispatcherTables, RciTableReadAndWrite) {
  u8* info = pUHCDG->rciTableInfo;
  put32(info, 5, 0xD0000);
  put32(info, 9, 0x100);
  // Address and length are set but the presence word at offset 0 is still clear, and both
  // directions answer 7.
  for (u32 subFunction : {26u, 27u}) {
    RequestBuffer absent = read_request(64, 0xD0000, 4, 1);
    EXPECT_EQ(general(absent, subFunction), TRUE);
    EXPECT_EQ(absent.status(), 7) << subFunction;
  }
  put16(info, 0, 1);
  // 0xF0 + 16 = 0x100 ends exactly at the table's end; starting one byte later, as below, is
  // outside.
  RequestBuffer read = read_request(64, 0xD0000 + 0xF0, 16, 1);
  EXPECT_EQ(general(read, 26), TRUE);
  EXPECT_EQ(read.status(), 0);
  EXPECT_EQ(read.bytes[48], 0xB0);
  EXPECT_EQ(returned, 64u);
  RequestBuffer outside = read_request(64, 0xD0000 + 0xF1, 16, 1);
  EXPECT_EQ(general(outside, 26), TRUE);
  EXPECT_EQ(outside.status(), -1);
  // Well inside the table, but 17 bytes do not fit the 16 of the buffer. The status is 16 and not
  // -1.
  RequestBuffer big = read_request(64, 0xD0000, 17, 1);
  EXPECT_EQ(general(big, 26), TRUE);
  EXPECT_EQ(big.status(), 16);

  // A write takes the smaller of the request data and the length asked for.
  struct Case {
    size_t size;
    u32 count;
    booln writeResult;
    s32 status;
    u32 written;
  } cases[] = {{48 + 8, 16, TRUE, 0, 8}, {48 + 32, 16, TRUE, 0, 16}, {48 + 8, 16, FALSE, -1, 8}};
  // Unlike a read, a write that is larger than the buffer is shortened and not refused: with 8
  // bytes of data and 16 asked for, 8 are written.
  for (const auto& c : cases) {
    ReadLog::reset(c.writeResult);
    RequestBuffer write = read_request(c.size, 0xD0010, c.count, 1);
    EXPECT_EQ(general(write, 27), TRUE);
    EXPECT_EQ(write.status(), c.status);
    EXPECT_EQ(ReadLog::length, c.written);
    EXPECT_EQ(ReadLog::address, 0xD0010u);
  }
  // Two bytes from 0xFF end at 0x101, one past the table.
  RequestBuffer outsideWrite = read_request(64, 0xD0000 + 0xFF, 2, 1);
  EXPECT_EQ(general(outsideWrite, 27), TRUE);
  EXPECT_EQ(outsideWrite.status(), -1);
}

struct PortLog {
  // Kept as a list because the number and the order of the writes are both checked.
  static inline std::vector<std::pair<u16, u8>> writes;
  static inline u16 readPort;
};

TEST_F(DispatcherTables, PortWriteThenRead) {
  backends.port_write8 = [](u16 port, u8 value) -> s32 {
    PortLog::writes.emplace_back(port, value);
    return 0;
  };
  backends.port_read8 = [](u16 port) -> u8 {
    PortLog::readPort = port;
    return 0x3C;
  };
  using Writes = std::vector<std::pair<u16, u8>>;
  // Modes 0 and 2 write the first value to the port. Mode 1 adds the second value at the next
  // port, 0xB2 + 1 = 0xB3. Mode 3 is refused with status 1 and writes nothing.
  struct Case {
    u8 mode;
    s32 status;
    Writes writes;
  } cases[] = {{0, 0, {{0xB2, 0x11}}}, {2, 0, {{0xB2, 0x11}}}, {1, 0, {{0xB2, 0x11}, {0xB3, 0x22}}}, {3, 1, {}}};
  for (const auto& c : cases) {
    PortLog::writes.clear();
    RequestBuffer buf(48);
    // The port to write is at offset 20 and the one to read at 24, with the two values at 28 and
    // 29. The byte read comes back at 30, and the mode is at 31.
    buf.set32(20, 0xB2);
    buf.set32(24, 0x84);
    buf.bytes[28] = 0x11;
    buf.bytes[29] = 0x22;
    buf.bytes[31] = c.mode;
    EXPECT_EQ(general(buf, 31), TRUE);
    EXPECT_EQ(buf.status(), c.status) << int(c.mode);
    EXPECT_EQ(PortLog::writes, c.writes) << int(c.mode);
    EXPECT_EQ(buf.bytes[30], 0x3C) << "the read port is read in every mode";
    EXPECT_EQ(PortLog::readPort, 0x84);
  }
}

struct ApmLog {
  static inline u32 size;
  static inline u8 first;
};

TEST_F(DispatcherTables, ApmCommandWorksInPlaceWithinTheOutput) {
  // The handler gets the data part itself and overwrites it; its return value becomes the command
  // status.
  backends.apm_command = [](u8* buffer, u32 size) -> s32 {
    ApmLog::size = size;
    ApmLog::first = buffer[0];
    buffer[0] = 0xA0;
    return 7;
  };
  RequestBuffer buf(48 + 20);
  buf.bytes[48] = 0x42;
  EXPECT_EQ(general(buf, 2), TRUE);
  EXPECT_EQ(buf.status(), 7);
  EXPECT_EQ(ApmLog::size, 20u);
  EXPECT_EQ(ApmLog::first, 0x42);
  EXPECT_EQ(buf.bytes[48], 0xA0);
  // A separate, larger input brings its command but cannot widen the output.
  RequestBuffer in(48 + 40), out(48 + 10);
  // The input has 40 data bytes and the output only 10. The command is brought over to the output
  // and handled there, so the handler may be told no more than 10.
  in.set32(16, 2);
  in.bytes[48] = 0x43;
  EXPECT_EQ(UHBASDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, in.data(), in.size(), out.data(), out.size(), &returned,
                                 nullptr),
            TRUE);
  EXPECT_EQ(ApmLog::size, 10u);
  EXPECT_EQ(ApmLog::first, 0x43);
}

// Shared by the four fake PCI back ends: they note their arguments here and return the one result
// that the test sets.
struct PciLog {
  static inline u8 highestBus;
  static inline u32 key;
  static inline u16 index;
  static inline PCIAddress address;
  static inline s32 result;
};

TEST_F(DispatcherTables, PciSearchesReadsAndWrites) {
  backends.pci_find_device = [](u8 bus, u32 id, u16 index, PCIAddress* found) -> s32 {
    PciLog::highestBus = bus;
    PciLog::key = id;
    PciLog::index = index;
    *found = {0, 4, 3, 4, 5};
    return PciLog::result;
  };
  backends.pci_find_class_code = [](u8 bus, u32 classCode, u16 index, PCIAddress* found) -> s32 {
    PciLog::highestBus = bus;
    PciLog::key = classCode;
    PciLog::index = index;
    *found = {0, 4, 6, 7, 1};
    return PciLog::result;
  };
  backends.pci_config_read = [](const PCIAddress* address, void* buffer) -> s32 {
    PciLog::address = *address;
    std::memset(buffer, 0x5D, address->length);
    return PciLog::result;
  };
  backends.pci_config_write = [](const PCIAddress* address, const void*) -> s32 {
    PciLog::address = *address;
    return PciLog::result;
  };

  PciLog::result = 0;
  RequestBuffer byId(48);
  byId.set16(20, 0xF3D0);
  byId.set16(22, 0x0001);
  byId.set16(24, 2);
  byId.bytes[26] = 9;
  EXPECT_EQ(general(byId, 11), TRUE);
  EXPECT_EQ(byId.status(), 0);
  EXPECT_EQ(PciLog::key, 0x0001F3D0u);
  EXPECT_EQ(PciLog::index, 2);
  EXPECT_EQ(PciLog::highestBus, 9);
  EXPECT_EQ(byId.bytes[27], 3);
  EXPECT_EQ(byId.bytes[28], 4);
  EXPECT_EQ(byId.bytes[29], 5);

  PciLog::result = 7;
  RequestBuffer byClass(48);
  byClass.set32(20, 0x020000);
  byClass.set16(24, 1);
  EXPECT_EQ(general(byClass, 12), TRUE);
  EXPECT_EQ(byClass.status(), 7);
  EXPECT_EQ(PciLog::key, 0x020000u);
  EXPECT_EQ(byClass.bytes[27], 0) << "nothing found, nothing written";

  PciLog::result = 0;
  auto config = [](size_t size, u32 offset, u32 length) {
    RequestBuffer buf(size);
    buf.set32(20, offset);
    buf.set32(24, length);
    buf.bytes[28] = 1;
    buf.bytes[29] = 2;
    buf.bytes[30] = 3;
    return buf;
  };
  RequestBuffer read = config(48 + 8, 0x10, 8);
  EXPECT_EQ(general(read, 13), TRUE);
  EXPECT_EQ(read.status(), 0);
  EXPECT_EQ(returned, 56u);
  EXPECT_EQ(read.bytes[55], 0x5D);
  EXPECT_EQ(PciLog::address.regOffset, 0x10u);
  EXPECT_EQ(PciLog::address.bus, 1);
  EXPECT_EQ(PciLog::address.function, 3);
  RequestBuffer tooLong = config(48 + 8, 0x10, 9);
  EXPECT_EQ(general(tooLong, 13), TRUE);
  EXPECT_EQ(tooLong.status(), 2);
  RequestBuffer write = config(48 + 4, 0x40, 4);
  EXPECT_EQ(general(write, 14), TRUE);
  EXPECT_EQ(write.status(), 0);
  RequestBuffer shortData = config(48 + 3, 0x40, 4);
  EXPECT_EQ(general(shortData, 14), TRUE);
  EXPECT_EQ(shortData.status(), 2);
  PciLog::result = 17;
  RequestBuffer failing = config(48 + 4, 0x40, 4);
  EXPECT_EQ(general(failing, 13), TRUE);
  EXPECT_EQ(failing.status(), 17) << "the PCI status passes through";
  EXPECT_EQ(returned, 48u);
}

TEST_F(DispatcherTables, SubFunctionsWithoutTheirBackEndAreUnsupported) {
  // Leaves no function in the table of back ends. The sub-functions then answer like unknown ones,
  // with FALSE and status 1, and not with TRUE and an error status as they do when a back end
  // fails.
  backends = {};
  for (u32 subFunction : {0u, 2u, 10u, 11u, 12u, 13u, 14u, 16u, 22u, 26u, 27u, 31u}) {
    RequestBuffer buf(64);
    EXPECT_EQ(general(buf, subFunction), FALSE) << subFunction;
    EXPECT_EQ(buf.status(), 1) << subFunction;
  }
}

}  // namespace

namespace {

// The library's own back ends, over the simulated machine's firmware.
class DispatcherBuiltInTables : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    // Null stands for the library's own back ends, so the requests below read the simulated
    // firmware's tables.
    ktr::test::set_dispatcher_backends(nullptr);
  }
};

// Works as a caller would: sub-function 21 delivers the record that says where the table is, and
// sub-function 22 reads from that address.
TEST_F(DispatcherBuiltInTables, StructureTableReadFromTheFoundTable) {
  RequestBuffer info(48);
  ASSERT_EQ(general(info, 21), TRUE);
  ASSERT_EQ(info.status(), 0);
  ASSERT_EQ(info.get16(20), 1) << "SMBIOS present";
  // The record is copied to offset 20, so its address field at 4 appears at 24 and its length at 8
  // appears at 28.
  u32 tableAddress = info.get32(24);
  u16 tableLength = info.get16(28);
  // Needed for both requests below: the first reads 4 bytes, the second starts 4 bytes before the
  // end.
  ASSERT_GT(tableLength, 4);
  RequestBuffer read(48 + 4);
  read.set32(20, tableAddress);
  read.set32(24, 4);
  read.set32(28, 1);
  ASSERT_EQ(general(read, 22), TRUE);
  EXPECT_EQ(read.status(), 0);
  EXPECT_EQ(read.bytes[48], 0) << "the first structure is the BIOS information";
  EXPECT_EQ(returned, 52u);
  RequestBuffer past(48 + 8);
  // The start is still inside the table, but 8 bytes from there go 4 beyond its end.
  past.set32(20, tableAddress + tableLength - 4);
  past.set32(24, 8);
  past.set32(28, 1);
  ASSERT_EQ(general(past, 22), TRUE);
  EXPECT_EQ(past.status(), -1) << "beyond the table's end";
}

}  // namespace
