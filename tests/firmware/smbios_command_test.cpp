// The command processor: each command's parameters, the request it sends,
// the results it stores and its status.
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/request_layout.h"
#include "support/alloc_fault.h"
#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_table.h"

namespace {

namespace rq = ktr::request;
using ktr::testkit::FirmwareDevice;
using ktr::testkit::SmbiosTableBuilder;

// Block fields and the library's buffer parameters hold 32-bit addresses, so a pointer has to fit
// in 32 bits to survive the narrowing.
u32 address_of(const void* pointer) { return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer)); }

struct Block {
  SMBIOSCmdBlock block{};
  explicit Block(u32 command) { block.command = command; }
  // Offsets in the put and get helpers count from the start of the block, so the parameters begin
  // at 8. Fields are stored bytewise because some, such as a pointer at 13, are not aligned.
  u8* bytes() { return reinterpret_cast<u8*>(&block); }
  void put8(u32 offset, u8 value) { bytes()[offset] = value; }
  void put16(u32 offset, u16 value) { rq::store16(bytes(), offset, value); }
  void put32(u32 offset, u32 value) { rq::store32(bytes(), offset, value); }
  void put_pointer(u32 offset, const void* pointer) { put32(offset, address_of(pointer)); }
  u16 get16(u32 offset) { return rq::load16(bytes(), offset); }
  u32 get32(u32 offset) { return rq::load32(bytes(), offset); }
  s32 run() { return SMBIOSProcessCommand(&block); }
};

// A request as the handler of an unmodelled sub-function saw it.
struct Seen {
  // This value means that no request reached the handler; tests reset seen to check that a command
  // was rejected before sending.
  u32 subFunction = 0xFFFFFFFF;
  u32 inSize = 0;
  u32 outSize = 0;
  std::vector<u8> header;
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add(0, 0, {1, 2, 0, 0xF0}, {"Maker", "A09"});
    table.add(1, 0x100, std::vector<u8>(23, 0x11), {"Maker", "Model", "1", "SN1"});
    table.add(127, 0x7F00, {});
    device.set_smbios_table(0xF1000, table.bytes(), table.count(), table.largest());
    // The handler calls answer through the fixture, so a test can replace the reply without
    // installing a new handler.
    device.other = [this](u32 subFunction, u8* buffer, u32 inSize, u32 outSize) {
      seen.subFunction = subFunction;
      seen.inSize = inSize;
      seen.outSize = outSize;
      // Copied before answer runs, since the reply is written into the same buffer.
      seen.header.assign(buffer, buffer + 48);
      return answer(subFunction, buffer, inSize, outSize);
    };
  }
  // The default answer: success, with the reply data filled with 0xA5.
  std::function<s32(u32, u8*, u32, u32)> answer = [](u32, u8* buffer, u32, u32 outSize) {
    // Replies start after the 48-byte header, so outSize must be at least 48.
    std::memset(buffer + 48, 0xA5, outSize - 48);
    rq::set_command_status(buffer, 0);
    return 1;
  };

  SmbiosTableBuilder table;
  FirmwareDevice device;
  Seen seen;
};

TEST_F(Commands, UnsupportedCodesChangeOnlyTheStatus) {
  for (u32 code : {4u, 8u, 9u, 12u, 19u, 26u, 29u, 38u, 39u, 47u, 49u, 52u, 59u, 63u, 69u, 71u, 79u, 88u, 1000u}) {
    Block block(code);
    // The filler shows that an unsupported code leaves the parameters untouched and reports only
    // through the status.
    std::memset(block.block.parameters, 0x5A, sizeof block.block.parameters);
    EXPECT_EQ(block.run(), 1) << code;
    EXPECT_EQ(block.block.status, 1);
    for (u8 byte : block.block.parameters) ASSERT_EQ(byte, 0x5A) << code;
  }
  EXPECT_EQ(device.total_requests(), 0u);
  EXPECT_EQ(SMBIOSProcessCommand(nullptr), 2);
}

TEST_F(Commands, CachedRecords) {
  FERXModuleContextData* record = pMHCDG;
  // Written straight into the cached record, so the commands must return these values from the
  // cache.
  record->cpuNumPosBitmap = 0x43;
  for (u32 i = 0; i < 9; ++i) record->hostSysInfo[i] = static_cast<u8>(0x90 + i);
  Block info(1);
  EXPECT_EQ(info.run(), 0);
  EXPECT_EQ(std::memcmp(info.bytes() + 8, device.smbios_record.data(), 28), 0);
  Block bitmap(23);
  EXPECT_EQ(bitmap.run(), 0);
  EXPECT_EQ(bitmap.get32(8), 0x43u);
  Block host(70);
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(std::memcmp(host.bytes() + 8, record->hostSysInfo, 9), 0);
  // Nine bytes starting at 8 end at 16; the next one must stay clear.
  EXPECT_EQ(host.bytes()[17], 0);
}

TEST_F(Commands, StructuresByTypeHandleAndContext) {
  std::vector<u8> buffer(256);
  Block byType(2);
  byType.put8(8, 1);
  byType.put16(9, 0);
  byType.put16(11, 256);
  byType.put_pointer(13, buffer.data());
  EXPECT_EQ(byType.run(), 0);
  // The size field goes in as the buffer room and comes back as the structure's length.
  EXPECT_EQ(byType.get16(11), table.largest());
  EXPECT_EQ(buffer[0], 1);

  Block byHandle(3);
  byHandle.put16(8, 0x7F00);
  byHandle.put16(10, 256);
  byHandle.put_pointer(12, buffer.data());
  EXPECT_EQ(byHandle.run(), 0);
  // The end structure has no strings: a 4-byte header and the two closing zero bytes.
  EXPECT_EQ(byHandle.get16(10), 6);
  EXPECT_EQ(buffer[0], 127);

  std::vector<SMBIOSStructCtx> contexts(3);
  Block all(5);
  all.put_pointer(8, contexts.data());
  all.put32(12, 3);
  EXPECT_EQ(all.run(), 0);
  EXPECT_EQ(all.get32(12), 3u);
  Block ofType(7);
  ofType.put_pointer(8, contexts.data());
  ofType.put32(12, 3);
  ofType.put8(16, 127);
  EXPECT_EQ(ofType.run(), 0);
  // This call reuses the array, so contexts[0] now refers to the type 127 structure, which the
  // lookup by context below relies on.
  EXPECT_EQ(ofType.get32(12), 1u);

  Block byCtx(6);
  std::memcpy(byCtx.bytes() + 8, &contexts[0], 8);
  byCtx.put_pointer(16, buffer.data());
  // One byte short of the 6 needed: the command fails with 2 and does not change the size.
  byCtx.put16(20, 5);
  EXPECT_EQ(byCtx.run(), 2);
  EXPECT_EQ(byCtx.get16(20), 5);
  byCtx.put16(20, 256);
  EXPECT_EQ(byCtx.run(), 0);
  EXPECT_EQ(byCtx.get16(20), 6);
}

TEST_F(Commands, PhysicalMemoryReads) {
  device.place(0xE0000, {1, 2, 3, 4, 5, 6, 7, 8});
  for (u32 code : {0u, 85u}) {
    std::vector<u8> out(8, 0);
    Block block(code);
    block.put32(8, 0xE0002);
    // The two fields are multiplied: 3 times 2 reads six bytes from 0xE0002, which are the values
    // 3 to 8, and the last two output bytes stay 0.
    block.put32(12, 3);
    block.put32(16, 2);
    block.put_pointer(20, out.data());
    EXPECT_EQ(block.run(), 0) << code;
    EXPECT_EQ(out, (std::vector<u8>{3, 4, 5, 6, 7, 8, 0, 0}));
  }
  // Both commands give the same result but send different requests, 0 and 32.
  EXPECT_EQ(device.requests(0), 1u);
  EXPECT_EQ(device.requests(32), 1u);
  std::vector<u8> out(4, 0xEE);
  Block missing(0);
  missing.put32(8, 0x1234);
  missing.put32(12, 4);
  missing.put32(16, 1);
  missing.put_pointer(20, out.data());
  EXPECT_EQ(missing.run(), 2);
  EXPECT_EQ(out[0], 0xEE);
  // A length that cannot be a request.
  Block huge(0);
  // The product is 2^32, which wraps to 0 in 32 bits; it must be refused, not treated as an empty
  // read.
  huge.put32(12, 0x10000);
  huge.put32(16, 0x10000);
  huge.put_pointer(20, out.data());
  EXPECT_EQ(huge.run(), 2);
  Block none(0);
  none.put32(12, 1);
  none.put32(16, 1);
  EXPECT_EQ(none.run(), 2);
}

TEST_F(Commands, ApmFunction81) {
  answer = [](u32, u8* buffer, u32, u32) {
    u8* data = buffer + 48;
    // Each byte holds its own index, so the checks below show which reply byte landed in which
    // field. Bytes 14 and 15, for example, read back as 0x0F0E.
    for (u32 i = 12; i < 24; ++i) data[i] = static_cast<u8>(i);
    data[1] = 0;
    rq::set_command_status(buffer, 0);
    return 1;
  };
  Block block(30);
  EXPECT_EQ(block.run(), 0);
  EXPECT_EQ(seen.subFunction, 2u);
  EXPECT_EQ(seen.inSize, 52u);
  EXPECT_EQ(seen.outSize, 84u);
  EXPECT_EQ(block.get16(8), 1);
  EXPECT_EQ(block.bytes()[10], 12);
  EXPECT_EQ(block.bytes()[11], 13);
  EXPECT_EQ(block.get16(12), 0x0F0E);
  EXPECT_EQ(block.get32(14), 0x13121110u);
  EXPECT_EQ(block.get32(18), 0x17161514u);
  EXPECT_EQ(block.get32(22), 52u);

  answer = [](u32, u8* buffer, u32, u32) {
    // A nonzero completion byte does not fail this command. It still returns 0 and reports the
    // result by clearing the word at 8, just as a refused request does.
    buffer[48 + 1] = 0x86;
    rq::set_command_status(buffer, 0);
    return 1;
  };
  Block failed(30);
  failed.put16(8, 0x7777);
  EXPECT_EQ(failed.run(), 0);
  EXPECT_EQ(failed.get16(8), 0);
  device.refuse_at = 1;
  Block refused(30);
  refused.put16(8, 0x7777);
  EXPECT_EQ(refused.run(), 0);
  EXPECT_EQ(refused.get16(8), 0);
}

TEST_F(Commands, ApmShortFunctions) {
  answer = [](u32, u8* buffer, u32, u32) {
    EXPECT_EQ(buffer[50], 0);
    EXPECT_EQ(buffer[51], 0);
    // The reply byte is derived from the function number the command put at 48, so function 5
    // returns 0x45.
    buffer[48 + 4] = static_cast<u8>(buffer[48] + 0x40);
    rq::set_command_status(buffer, 0);
    return 1;
  };
  struct Case {
    u32 code;
    u8 function;
    u32 inSize, outSize;
    bool result;
  };
  // A function that returns a byte has an output of 53, one that takes a byte an input of 53;
  // otherwise both sizes are 52, the header plus four bytes.
  const Case cases[] = {{33, 4, 52, 52, false}, {34, 5, 52, 53, true}, {35, 6, 53, 52, false}, {36, 8, 52, 53, true}};
  for (const Case& c : cases) {
    Block block(c.code);
    // Serves as the argument for command 35 and as a marker for the functions that return nothing.
    block.put8(8, 0x33);
    EXPECT_EQ(block.run(), 0) << c.code;
    EXPECT_EQ(seen.header[16], 2);
    EXPECT_EQ(seen.inSize, c.inSize);
    EXPECT_EQ(seen.outSize, c.outSize);
    EXPECT_EQ(block.bytes()[8], c.result ? c.function + 0x40 : 0x33) << c.code;
  }
  answer = [](u32, u8* buffer, u32, u32) {
    buffer[49] = 1;
    rq::set_command_status(buffer, 0);
    return 1;
  };
  Block completion(34);
  completion.put8(8, 0x33);
  // Here a nonzero completion byte does fail the command, and the result byte is not stored. A
  // nonzero request status is passed on unchanged, as the 5 below shows.
  EXPECT_EQ(completion.run(), -1);
  EXPECT_EQ(completion.bytes()[8], 0x33);
  answer = [](u32, u8* buffer, u32, u32) {
    rq::set_command_status(buffer, 5);
    return 1;
  };
  Block status(33);
  EXPECT_EQ(status.run(), 5);
}

TEST_F(Commands, ApmWithTheCallersBuffer) {
  std::vector<u8> buffer(64, 0);
  answer = [](u32, u8* b, u32, u32) {
    b[49] = 0;
    rq::set_command_status(b, 0);
    return 1;
  };
  auto run = [&](u32 code, u32 length) {
    Block block(code);
    block.put32(8, length);
    block.put_pointer(12, buffer.data());
    return block.run();
  };
  seen = {};
  // The buffer must hold the header and four bytes, 52 in all; a shorter one is rejected before
  // any request is sent.
  EXPECT_EQ(run(31, 51), 2);
  EXPECT_EQ(seen.subFunction, 0xFFFFFFFFu);
  EXPECT_EQ(run(31, 60), 0);
  // The command writes the function number into the caller's buffer itself.
  EXPECT_EQ(buffer[48], 0x82);
  EXPECT_EQ(seen.inSize, 52u);
  EXPECT_EQ(seen.outSize, 60u);
  EXPECT_EQ(run(37, 52), 0);
  EXPECT_EQ(buffer[48], 0x87);

  // The byte at 54 is a count of data bytes that start at 52. Four of them need 56 bytes, so 55 is
  // refused, while a count of 3 fits exactly and becomes the input size.
  buffer[48 + 6] = 4;
  seen = {};
  EXPECT_EQ(run(32, 55), 2);
  EXPECT_EQ(seen.subFunction, 0xFFFFFFFFu);
  buffer[48 + 6] = 3;
  EXPECT_EQ(run(32, 55), 0);
  EXPECT_EQ(buffer[48], 0x83);
  EXPECT_EQ(seen.inSize, 55u);
  EXPECT_EQ(seen.outSize, 52u);
  // Above 58 the byte count is not checked; below 55 it cannot be read.
  buffer[48 + 6] = 200;
  EXPECT_EQ(run(32, 59), 0);
  EXPECT_EQ(run(32, 54), 2);

  answer = [](u32, u8* b, u32, u32) {
    b[49] = 3;
    rq::set_command_status(b, 0);
    return 1;
  };
  EXPECT_EQ(run(31, 52), -1);
  // A refused request is a failure even when the caller's completion byte is 0.
  buffer[49] = 0;
  device.refuse_at = 1;
  // The failure has to be taken from the request itself, because the completion byte still says
  // success.
  EXPECT_EQ(run(37, 52), -1);
  Block none(31);
  none.put32(8, 60);
  EXPECT_EQ(none.run(), 2);
}

TEST_F(Commands, PciIrqTableAndSearches) {
  std::vector<u8> out(47);
  // The table needs 48 bytes of room, so 47 is refused.
  Block shortTable(40);
  shortTable.put32(8, 47);
  shortTable.put_pointer(12, out.data());
  EXPECT_EQ(shortTable.run(), 2);
  out.assign(48, 0);
  Block irq(40);
  irq.put32(8, 48);
  irq.put_pointer(12, out.data());
  EXPECT_EQ(irq.run(), 0);
  EXPECT_EQ(seen.subFunction, 10u);
  EXPECT_EQ(seen.outSize, 96u);
  EXPECT_EQ(out[47], 0xA5);

  answer = [](u32, u8* buffer, u32, u32) {
    // The handler answers inside the header, and bytes 27 to 29 come back at 15 to 17 of the
    // block. The inputs are shifted by the same 12 bytes, from 8 to 20 and from 14 to 26.
    buffer[27] = 3;
    buffer[28] = 4;
    buffer[29] = 5;
    rq::set_command_status(buffer, 0);
    return 1;
  };
  for (u32 code : {41u, 42u}) {
    Block find(code);
    find.put32(8, 0x12345678);
    find.put16(12, 2);
    find.put8(14, 0xFF);
    EXPECT_EQ(find.run(), 0);
    EXPECT_EQ(seen.subFunction, code == 41 ? 11u : 12u);
    EXPECT_EQ(rq::load32(seen.header.data(), 20), 0x12345678u);
    EXPECT_EQ(seen.header[26], 0xFF);
    EXPECT_EQ(find.bytes()[15], 3);
    EXPECT_EQ(find.bytes()[16], 4);
    EXPECT_EQ(find.bytes()[17], 5);
  }
}

TEST_F(Commands, PciConfigurationLimits) {
  std::vector<u8> out(300, 0);
  auto run = [&](u32 code, u32 offset, u32 length) {
    Block block(code);
    block.put32(8, offset);
    block.put32(12, length);
    block.put8(16, 1);
    block.put8(17, 2);
    block.put8(18, 3);
    block.put_pointer(20, out.data());
    seen = {};
    return block.run();
  };
  struct Case {
    u32 code, offset, length;
    s32 status;
  };
  // Commands 43 and 44 keep offset plus length within 64, so 60 + 8 fails, and a length of 0 fails
  // for 43. Command 87 limits only the length, and 50 and 51 accept 300 and 200 bytes. In the last
  // case the sum wraps to 1 in 32 bits and must still fail.
  const Case cases[] = {{43, 60, 8, 2},  {87, 60, 8, 0},  {43, 60, 4, 0}, {43, 0, 0, 2},   {87, 0, 65, 2},
                        {87, 0, 64, 0},  {50, 0, 300, 0}, {44, 60, 8, 2}, {44, 0, 64, 0},  {51, 100, 200, 0},
                        {43, 0xFFFFFFFF, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.code, c.offset, c.length), c.status) << c.code << " " << c.offset << " " << c.length;
    if (c.status == 0) {
      // A write carries its data in the input after the header; a read gets it in the output.
      bool write = c.code == 44 || c.code == 51;
      EXPECT_EQ(seen.subFunction, write ? 14u : 13u);
      EXPECT_EQ(seen.inSize, write ? 48 + c.length : 48u);
      EXPECT_EQ(seen.outSize, write ? 48u : 48 + c.length);
      EXPECT_EQ(rq::load32(seen.header.data(), 20), c.offset);
      EXPECT_EQ(seen.header[28], 1);
      EXPECT_EQ(seen.header[30], 3);
    }
  }
}

TEST_F(Commands, SubFunction15AndVitalProductData) {
  answer = [](u32 subFunction, u8* buffer, u32, u32 outSize) {
    if (subFunction == 15) {
      // Sub-function 15 replies in the header fields that carried the input, so adding 1 shows
      // that both values travel in each direction.
      rq::store32(buffer, 20, rq::load32(buffer, 20) + 1);
      buffer[24] = static_cast<u8>(buffer[24] + 1);
    } else {
      std::memset(buffer + 48, 0x3C, outSize - 48);
      rq::store32(buffer, 24, 40);  // more than the room it had
    }
    rq::set_command_status(buffer, 0);
    return 1;
  };
  Block value(45);
  value.put32(8, 41);
  value.put8(12, 7);
  EXPECT_EQ(value.run(), 0);
  EXPECT_EQ(value.get32(8), 42u);
  EXPECT_EQ(value.bytes()[12], 8);

  std::vector<u8> out(16, 0);
  Block vpd(46);
  vpd.put8(8, 1);
  vpd.put8(9, 2);
  vpd.put8(10, 3);
  vpd.put32(12, 16);
  vpd.put_pointer(16, out.data());
  EXPECT_EQ(vpd.run(), 0);
  EXPECT_EQ(seen.subFunction, 16u);
  EXPECT_EQ(seen.header[20], 1);
  EXPECT_EQ(seen.header[22], 3);
  EXPECT_EQ(seen.header[23], 0);
  EXPECT_EQ(seen.outSize, 64u);
  // The reported length is returned as it came, even though it exceeds the 16 bytes of room, so a
  // caller cannot take it as the number of bytes copied.
  EXPECT_EQ(vpd.get32(12), 40u);
  EXPECT_EQ(out[15], 0x3C);  // the copy stops at the room, 16 bytes
  Block empty(46);
  empty.put_pointer(16, out.data());
  // With no room given, the command is refused.
  EXPECT_EQ(empty.run(), 2);
}

TEST_F(Commands, AllocationFailureOfARequestBuffer) {
  std::vector<u8> out(64);
  Block block(50);
  block.put32(12, 16);
  block.put_pointer(20, out.data());
  // Makes the next allocation fail, which is the request buffer; the 0 afterwards switches the
  // fault off again for later tests.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(block.run(), 19);
  ktr::test::fail_nth_allocation(0);
}

TEST_F(Commands, PortRange) {
  answer = [](u32, u8* buffer, u32, u32) {
    EXPECT_EQ(rq::load32(buffer, 20), 0xCF8u);
    EXPECT_EQ(rq::load32(buffer, 24), 0xCFCu);
    EXPECT_EQ(buffer[31], 1);
    // Mixes the two index bytes so that each step has its own value: 0x0102 gives 3, 0x0103 gives
    // 2 and 0x0104 gives 5.
    buffer[30] = static_cast<u8>(buffer[28] ^ buffer[29]);
    rq::set_command_status(buffer, 0);
    return 1;
  };
  std::vector<u8> out(4, 0xEE);
  Block block(86);
  block.put16(8, 0xCF8);
  block.put16(10, 0xCFC);
  block.put16(12, 0x0102);
  block.put16(14, 0x0104);
  block.put8(16, 1);
  block.put_pointer(17, out.data());
  EXPECT_EQ(block.run(), 0);
  EXPECT_EQ(out, (std::vector<u8>{3, 2, 5, 0xEE}));
  // A first index above the last is an empty range, which succeeds.
  block.put16(12, 5);
  block.put16(14, 4);
  EXPECT_EQ(block.run(), 0);
  answer = [](u32, u8* buffer, u32, u32) {
    rq::set_command_status(buffer, 1);
    return 0;
  };
  // A single index at the top of the range, so one refused request is enough to end the command
  // with 12.
  block.put16(12, 0xFFFF);
  block.put16(14, 0xFFFF);
  EXPECT_EQ(block.run(), 12);
}

TEST_F(Commands, PortRangeEndsAfterTheLastIndex) {
  u32 sent = 0;
  answer = [&](u32, u8* buffer, u32, u32) {
    ++sent;
    rq::set_command_status(buffer, 0);
    return 1;
  };
  std::vector<u8> out(2);
  Block block(86);
  // The last index is the largest 16-bit value, so a 16-bit counter would wrap to 0 and never pass
  // it. Exactly two requests show that the loop ends.
  block.put16(12, 0xFFFE);
  block.put16(14, 0xFFFF);
  block.put_pointer(17, out.data());
  EXPECT_EQ(block.run(), 0);
  EXPECT_EQ(sent, 2u);
}

}  // namespace
