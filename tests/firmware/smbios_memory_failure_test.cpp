// Exhausted memory in every lookup and command that allocates: the status
// each one gives for it, and nothing left behind (the sanitizer build checks
// for leaks).
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/request_layout.h"
#include "support/alloc_fault.h"
#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_table.h"

namespace {

namespace rq = ktr::request;
using ktr::testkit::FirmwareDevice;
using ktr::testkit::SmbiosTableBuilder;

// A device with an SMBIOS table and an MP table that between them hold what the cases below look
// for: a system structure, a base board, a token structure and two base MP entries.
struct Machine {
  Machine() {
    SmbiosTableBuilder table;
    table.add(1, 0x100, {1, 2, 3, 4}, {"Maker", "Model", "1", "SVC1234"});
    table.add(2, 0x200, {1, 2, 3, 0, 4}, {"M", "B", "V", "BOARD-1"});
    // The bytes 0x00, 0xC0 are token number 0xC000 in little-endian order, the one the "token"
    // case asks for.
    table.add(212, 0xD400, {0x72, 0, 0x73, 0, 1, 0x30, 0x7F, 0x80, 0x00, 0xC0, 0x30, 0, 9, 0xFF, 0xFF, 0, 0, 0});
    table.add(127, 0x7F00, {});
    device.set_smbios_table(0xF1000, table.bytes(), table.count(), table.largest());
    // The MP table is a 44-byte header, a 20-byte processor entry and an 8-byte entry, 72 bytes in
    // all. The zero fill already makes the first entry type 0, a processor.
    std::vector<u8> mp(44 + 20 + 8, 0);
    // The processor's APIC ID, which becomes bit 2 of the processor map in the last test.
    mp[44 + 1] = 2;
    // Offset 64 is 44 + 20, the start of the second entry; its type 1 is what the "base entry"
    // case searches for.
    mp[64] = 1;
    device.place(0x9FC00, mp);
    rq::store16(device.mp_record.data(), 0, 1);
    rq::store32(device.mp_record.data(), 4, 0x9FC00);
    // The record repeats the table's length, 72, and below it the number of entries, 2; both must
    // change along with the bytes above.
    rq::store16(device.mp_record.data(), 12, 72);
    rq::store16(device.mp_record.data(), 18, 2);
    device.cache_records();
  }
  FirmwareDevice device;
};

// One call to be tried with failing allocations. It runs many times over, so each function sets up
// its sizes and blocks afresh and does not depend on what the run before left in them.
struct Case {
  const char* what;
  std::function<s32()> run;
  s32 outOfMemory;
};

TEST(MemoryFailure, EveryAllocationFailsWithItsStatus) {
  Machine machine;
  std::vector<u8> buffer(256);
  SMBIOSStructCtx contexts[8];
  SMBIOSCmdBlock block{};
  std::vector<u8> out(64);
  const std::vector<Case> cases = {
      {"by type",
       [&] {
         u16 size = 256;
         return SMBIOSGetStruct(&size, buffer.data(), 1, 127, 0, 0);
       },
       -1},
      {"enumeration",
       [&] {
         u32 count = 8;
         return SMBIOSEnumCtx(contexts, &count, 0, 0);
       },
       -1},
      {"by context",
       [&] {
         u16 size = 256;
         // A context written by hand instead of enumerated: the table's first address, then type
         // 1, length 8 (four header and four data bytes) and handle 0x0100 in little-endian order.
         SMBIOSStructCtx first = {0xF1000, {1, 8, 0, 1}};
         return SMBIOSFindStructByCtx(&first, &size, buffer.data());
       },
       -1},
      {"token",
       [&] {
         u16 size = 256;
         u8* entry = nullptr;
         return SMBIOSFindToken(0xC000, &size, buffer.data(), &entry);
       },
       -1},
      {"service tag", [&] { return HostTagControl(0, buffer.data()); }, -1},
      {"asset tag", [&] { return HostTagControl(2, buffer.data()); }, -1},
      {"asset tag write", [&] { return HostTagControl(3, buffer.data()); }, -1},
      {"base entry",
       [&] {
         u16 size = 32;
         return MPSFindBCTEntryByType(1, 0, &size, buffer.data());
       },
       -1},
      {"configuration read command",
       [&] {
         // The block is shared between runs, so it is cleared before each one.
         block = {};
         block.command = 50;
         rq::store32(reinterpret_cast<u8*>(&block), 12, 4);
         // The block holds addresses in 32 bits, so the buffer has to lie where a 32-bit pointer
         // can reach it.
         rq::store32(reinterpret_cast<u8*>(&block), 20, static_cast<u32>(reinterpret_cast<uintptr_t>(out.data())));
         // Answers the command with status 0, so that without a failed allocation nothing on the
         // device's side makes it fail.
         machine.device.other = [](u32, u8* b, u32, u32) {
           rq::set_command_status(b, 0);
           return 1;
         };
         return SMBIOSProcessCommand(&block);
       },
       19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A first run with no fault gives the status to compare with when a failed allocation is
    // survived.
    s32 sound = c.run();
    u32 allocations = ktr::test::sweep_allocation_failures(
        [&] {
          s32 status = c.run();
          // A failed allocation fails the call with its status, or, where it
          // only skips a source (a token), the call goes on to the next one.
          EXPECT_TRUE(status == c.outOfMemory || status == sound) << status;
        },
        [](u32) {});
    // Without this, a case that allocates nothing would pass without having tested anything.
    EXPECT_GE(allocations, 1u);
  }
}

TEST(MemoryFailure, TheProcessorMapWithoutMemoryIsTheNoTableMap) {
  Machine machine;
  // The first allocation from here on fails, and the 0 below turns the fault off again before the
  // second call.
  ktr::test::fail_nth_allocation(1);
  InitCPUNumPosBitmap();
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(pMHCDG->cpuNumPosBitmap, 1u);
  InitCPUNumPosBitmap();
  // Once memory is back, the same call builds the map from the table: APIC ID 2 gives bit 2, and
  // bit 0 from the failed attempt is gone.
  EXPECT_EQ(pMHCDG->cpuNumPosBitmap, 1u << 2);
}

}  // namespace
