// Physical memory through "/dev/mem": mapped, or read and written at an
// offset, and the failures of each step.
#include <gtest/gtest.h>
#include <ktrbas/device/memport.h>

#include <cstring>
#include <vector>

#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::Call;
using ktr::sim::Repeat;
using ktr::testkit::AttachedMemIO;
using ktr::testkit::MemoryMode;

// Runs the same expectations against the mapped and the positioned way of reaching memory, so
// callers need not know which one is active.
class PhysicalMemoryInMode : public testing::TestWithParam<MemoryMode> {
 protected:
  // The access mode is selected before the attach, which records it in the context.
  void SetUp() override {
    ktr::testkit::select_memory_mode(sim.machine, GetParam());
    attached = std::make_unique<AttachedMemIO>();
  }
  // Detaching comes first, so the counts show what the accesses themselves left behind: each must
  // have closed its descriptor and removed its mapping.
  void TearDown() override {
    attached.reset();
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
    EXPECT_EQ(sim.machine.live_mappings(), 0u);
  }
  ktr::testkit::SimMachine sim;
  std::unique_ptr<AttachedMemIO> attached;
};

TEST_P(PhysicalMemoryInMode, ReadsBytesAcrossAPageBoundary) {
  const char text[] = "_SM_ entry point";
  // The text and its terminator take 17 bytes. From 0xF0FF8, 8 of them lie in the page at 0xF0000
  // and 9 in the next one, so a mapping of one page would be too short.
  sim.machine.memory().place(0xF0FF8, text, sizeof text);
  char out[sizeof text] = {};
  ASSERT_EQ(PhysicalMemoryRead(0xF0FF8, out, sizeof out), TRUE);
  EXPECT_STREQ(out, text);
}

TEST_P(PhysicalMemoryInMode, WritesReachTheMemory) {
  const u8 bytes[] = {1, 2, 3, 4, 5, 6};
  // Two bytes land below 0xA0000 and four from there on, so the write also crosses a page.
  ASSERT_EQ(PhysicalMemoryWrite(0x9FFFE, bytes, sizeof bytes), TRUE);
  // Brings bytes written through a mapping into the simulated memory before it is compared.
  sim.machine.flush_mappings();
  EXPECT_EQ(sim.machine.memory().bytes(0x9FFFE, 6), std::vector<u8>(bytes, bytes + 6));
}

TEST_P(PhysicalMemoryInMode, FailsWhenDevMemDoesNotOpen) {
  // Without Repeat::always a fault hits one call only, so it is armed again for the write.
  sim.machine.faults().fail_open("/dev/mem", EACCES);
  u8 byte = 0;
  EXPECT_EQ(PhysicalMemoryRead(0xF0000, &byte, 1), FALSE);
  sim.machine.faults().fail_open("/dev/mem", EACCES);
  EXPECT_EQ(PhysicalMemoryWrite(0xF0000, &byte, 1), FALSE);
}

TEST_P(PhysicalMemoryInMode, NothingAskedIsNothingDone) {
  u8 byte = 0;
  // A length of zero is reported as FALSE, not as an empty success, and a null buffer is refused
  // in the same way.
  EXPECT_EQ(PhysicalMemoryRead(0xF0000, &byte, 0), FALSE);
  EXPECT_EQ(PhysicalMemoryWrite(0xF0000, &byte, 0), FALSE);
  EXPECT_EQ(PhysicalMemoryRead(0xF0000, nullptr, 1), FALSE);
  EXPECT_EQ(PhysicalMemoryWrite(0xF0000, nullptr, 1), FALSE);
}

INSTANTIATE_TEST_SUITE_P(BothModes, PhysicalMemoryInMode, testing::Values(MemoryMode::mapped, MemoryMode::positioned),
                         [](const auto& param_info) { return ktr::testkit::name_of(param_info.param); });

TEST(PhysicalMemory, WithoutAccessModeEverythingFails) {
  ktr::testkit::SimMachine sim;
  u8 byte = 0;
  // No context yet: as if no mode had been found.
  EXPECT_EQ(PhysicalMemoryRead(0xF0000, &byte, 1), FALSE);
  EXPECT_EQ(PhysicalMemoryWrite(0xF0000, &byte, 1), FALSE);
  // From here a context exists, but it holds no usable mode. The outcome must be the same as
  // without a context.
  ktr::testkit::select_memory_mode(sim.machine, MemoryMode::none);
  AttachedMemIO attached;
  EXPECT_EQ(PhysicalMemoryRead(0xF0000, &byte, 1), FALSE);
  EXPECT_EQ(PhysicalMemoryWrite(0xF0000, &byte, 1), FALSE);
}

TEST(PhysicalMemory, MappedAccessFailsWhenTheMappingFails) {
  ktr::testkit::SimMachine sim;
  AttachedMemIO attached;
  // The test depends on mapped being the mode chosen by default. In positioned mode the mmap fault
  // would never be met.
  ASSERT_EQ(pMIOCtxData->memAccessMode, static_cast<u32>(MIO_MEM_ACCESS_MAPPED));
  u8 byte = 0;
  sim.machine.faults().fail_mmap("/dev/mem");
  EXPECT_EQ(PhysicalMemoryRead(0xF0000, &byte, 1), FALSE);
  sim.machine.faults().fail_mmap("/dev/mem");
  EXPECT_EQ(PhysicalMemoryWrite(0xF0000, &byte, 1), FALSE);
  // The descriptor was opened before the mapping failed, so the failure path has to close it too.
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

// A window read again is read through the mapping kept from the last read:
// it shows the memory as it is now, changed by the firmware or by a write,
// without opening "/dev/mem" again; a read elsewhere maps its own window.
TEST(PhysicalMemory, AWindowReadAgainShowsTheMemoryAsItIsNow) {
  ktr::testkit::SimMachine sim;
  AttachedMemIO attached;
  ASSERT_EQ(pMIOCtxData->memAccessMode, static_cast<u32>(MIO_MEM_ACCESS_MAPPED));
  sim.machine.memory().place(0xF1000, "tag: OLD");
  char out[9] = {};
  ASSERT_EQ(PhysicalMemoryRead(0xF1000, out, 8), TRUE);
  EXPECT_STREQ(out, "tag: OLD");
  EXPECT_EQ(sim.machine.open_descriptors(), 0u) << "only the mapping is kept";

  sim.machine.faults().fail_open("/dev/mem", EACCES, Repeat::always);
  sim.machine.memory().place(0xF1005, "NEW");
  ASSERT_EQ(PhysicalMemoryRead(0xF1000, out, 8), TRUE);
  EXPECT_STREQ(out, "tag: NEW");
  ASSERT_EQ(PhysicalMemoryRead(0xF1FF0, out, 8), TRUE) << "another place in the same page";
  // Outside the window the read needs the device again.
  EXPECT_EQ(PhysicalMemoryRead(0xF2000, out, 8), FALSE);
  EXPECT_EQ(sim.machine.live_mappings(), 0u) << "a failed read keeps no window";
  sim.machine.faults().clear();

  ASSERT_EQ(PhysicalMemoryRead(0xF1000, out, 8), TRUE);
  const char written[] = "WRT";
  ASSERT_EQ(PhysicalMemoryWrite(0xF1005, written, 3), TRUE);
  ASSERT_EQ(PhysicalMemoryRead(0xF1000, out, 8), TRUE);
  EXPECT_STREQ(out, "tag: WRT");
}

TEST(PhysicalMemory, PositionedReadCountsAShortReadAsDoneAndClearsTheRest) {
  ktr::testkit::SimMachine sim;
  ktr::testkit::select_memory_mode(sim.machine, MemoryMode::positioned);
  AttachedMemIO attached;
  sim.machine.memory().place(0xF0000, "ABCDEFGH");
  // What the buffer held before must not pass for memory the kernel did not give.
  char out[8];
  std::memset(out, '?', sizeof out);
  sim.machine.faults().short_read("/dev/mem", 3);
  ASSERT_EQ(PhysicalMemoryRead(0xF0000, out, 8), TRUE);
  EXPECT_EQ(std::string(out, 8), std::string("ABC\0\0\0\0\0", 8));
}

TEST(PhysicalMemory, PositionedAccessFailures) {
  ktr::testkit::SimMachine sim;
  ktr::testkit::select_memory_mode(sim.machine, MemoryMode::positioned);
  AttachedMemIO attached;
  u8 bytes[4] = {9, 9, 9, 9};
  // One kind of failure with the results expected of a 4-byte read and a 4-byte write while it is
  // armed.
  struct Case {
    const char* name;
    std::function<void()> arm;
    booln read;
    booln write;
  } cases[] = {
      {"lseek fails", [&] { sim.machine.faults().fail(Call::lseek, "/dev/mem", EINVAL, Repeat::always); }, FALSE, FALSE},
      {"transfer fails",
       [&] {
         sim.machine.faults().fail(Call::read, "/dev/mem", EIO, Repeat::always);
         sim.machine.faults().fail(Call::write, "/dev/mem", EIO, Repeat::always);
       },
       FALSE, FALSE},
      // A short read still counts; a short write does not.
      {"short transfer",
       [&] {
         sim.machine.faults().short_read("/dev/mem", 1, Repeat::always);
         sim.machine.faults().short_write("/dev/mem", 1, Repeat::always);
       },
       TRUE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The faults repeat until they are cleared, so one left over would spoil the next case.
    sim.machine.faults().clear();
    ktr::testkit::select_memory_mode(sim.machine, MemoryMode::positioned);
    c.arm();
    EXPECT_EQ(PhysicalMemoryRead(0xF0000, bytes, 4), c.read);
    EXPECT_EQ(PhysicalMemoryWrite(0xF0000, bytes, 4), c.write);
    // Whatever step failed, both calls must have closed the descriptor they opened.
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
  }
}

TEST(PhysicalMemoryOpen, OnlyModesOneFourAndFive) {
  ktr::testkit::SimMachine sim;
  for (s32 refused : {0, 2, 3, 6, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(PhysicalMemoryOpen(refused), -1) << refused;
  }
  EXPECT_EQ(sim.machine.faults().fired(), 0u);
  // A refused mode is turned away before anything is opened.
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);

  const u8 value = 0x42;
  s32 read_only = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ);
  ASSERT_GE(read_only, 0);
  // The access mode is enforced by the descriptor itself: writing to a read-only one fails, and so
  // does reading from a write-only one below.
  EXPECT_LT(ktr::host().write(read_only, &value, 1), 0);
  EXPECT_EQ(PhysicalMemoryClose(read_only), 0);
  s32 write_only = PhysicalMemoryOpen(PHYS_MEM_OPEN_WRITE);
  ASSERT_GE(write_only, 0);
  u8 byte;
  EXPECT_LT(ktr::host().read(write_only, &byte, 1), 0);
  // A fresh descriptor starts at offset 0, so this byte goes to address 0. The read through the
  // next descriptor also starts there and finds 0x42.
  EXPECT_EQ(ktr::host().write(write_only, &value, 1), 1);
  EXPECT_EQ(PhysicalMemoryClose(write_only), 0);
  s32 both = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ_WRITE);
  ASSERT_GE(both, 0);
  EXPECT_EQ(ktr::host().read(both, &byte, 1), 1);
  EXPECT_EQ(byte, value);
  EXPECT_EQ(PhysicalMemoryClose(both), 0);
  sim.machine.faults().fail_open("/dev/mem", EACCES);
  EXPECT_EQ(PhysicalMemoryOpen(PHYS_MEM_OPEN_READ), -1);
}

// The range asked for, and the page-aligned start and length that the mapping must report for it.
struct MapCase {
  u32 wanted;
  u32 length;
  u32 start;
  u32 mapped_length;
};

class PhysicalMemoryMapRange : public testing::TestWithParam<MapCase> {};

TEST_P(PhysicalMemoryMapRange, CoversTheWantedBytesWithWholePages) {
  const MapCase& c = GetParam();
  ktr::testkit::SimMachine sim;
  AttachedMemIO attached;
  // Places no more bytes than the range holds: eight at most, or just the "1" for the one-byte
  // case.
  sim.machine.memory().place(c.wanted, "12345678", c.length < 8 ? c.length : 8);
  s32 fd = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ);
  ASSERT_GE(fd, 0);
  PhysicalMemoryMapRecord map{nullptr, c.wanted, c.length};
  // The record is both request and result: on success the offset and length asked for are replaced
  // by those of the whole pages.
  ASSERT_EQ(PhysicalMemoryMap(fd, &map, PHYS_MEM_MAP_READ), 0);
  EXPECT_EQ(map.physicalOffset, c.start);
  EXPECT_EQ(map.length, c.mapped_length);
  // The mapping's pointer belongs to the page start, so the wanted bytes lie further in. For
  // 0xF0FFC that is 0xFFC bytes past pMapped.
  EXPECT_EQ(std::memcmp(static_cast<const char*>(map.pMapped) + (c.wanted - map.physicalOffset), "12345678",
                        c.length < 8 ? c.length : 8),
            0);
  EXPECT_EQ(PhysicalMemoryUnmap(&map), 0);
  PhysicalMemoryClose(fd);
  EXPECT_EQ(sim.machine.live_mappings(), 0u);
}

// 0xF0FF8 + 8 ends at 0xF1000, one page, while 0xF0FFC + 8 ends at 0xF1004 and needs two. The last
// range ends at 0x100000000, which would wrap to 0 in 32 bits, so the end must be computed in a
// wider type.
INSTANTIATE_TEST_SUITE_P(
    PageRounding, PhysicalMemoryMapRange,
    testing::Values(MapCase{0xF0FF8, 8, 0xF0000, 4096},   // ends exactly at the page's end
                    MapCase{0xF0FFC, 8, 0xF0000, 8192},   // starts 4 bytes before it
                    MapCase{0xF0000, 1, 0xF0000, 4096},   // the probe's one byte
                    MapCase{0xF1000, 4096, 0xF1000, 4096},
                    MapCase{0xFFFFF000, 0x1000, 0xFFFFF000, 4096}));  // the last page below 4 GiB

TEST(PhysicalMemoryMap, RefusedProtectionsAndFailedMaps) {
  // Opening and mapping work on a bare descriptor, so no attached context is needed here.
  ktr::testkit::SimMachine sim;
  s32 fd = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ_WRITE);
  ASSERT_GE(fd, 0);
  for (s32 protection : {0, 4, -1}) {
    PhysicalMemoryMapRecord map{nullptr, 0xF0000, 16};
    EXPECT_EQ(PhysicalMemoryMap(fd, &map, protection), -1) << protection;
    EXPECT_EQ(map.pMapped, nullptr);
  }
  EXPECT_EQ(PhysicalMemoryMap(fd, nullptr, PHYS_MEM_MAP_READ), -1);
  EXPECT_EQ(PhysicalMemoryUnmap(nullptr), -1);
  sim.machine.faults().fail_mmap("/dev/mem");
  // Success would round the offset down to 0xF0000, so an unchanged 0xF0010 shows that the record
  // is updated only after the mapping has succeeded.
  PhysicalMemoryMapRecord map{nullptr, 0xF0010, 16};
  EXPECT_EQ(PhysicalMemoryMap(fd, &map, PHYS_MEM_MAP_READ), -1);
  EXPECT_EQ(map.physicalOffset, 0xF0010u);  // the record is left as it was
  // A range that does not fit the address space of the process is refused.
  PhysicalMemoryMapRecord huge{nullptr, 0xFFFFF000, 0xFFFFFFFF};
  EXPECT_EQ(PhysicalMemoryMap(fd, &huge, PHYS_MEM_MAP_READ), -1);
  PhysicalMemoryClose(fd);
  EXPECT_EQ(sim.machine.live_mappings(), 0u);
}

TEST(PhysicalMemoryMap, ReadWriteProtectionWritesThroughTheMapping) {
  ktr::testkit::SimMachine sim;
  s32 fd = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ_WRITE);
  ASSERT_GE(fd, 0);
  PhysicalMemoryMapRecord map{nullptr, 0xE0010, 4};
  ASSERT_EQ(PhysicalMemoryMap(fd, &map, PHYS_MEM_MAP_READ_WRITE), 0);
  // 0xE0010 is mapped from 0xE0000, so the text must be written 0x10 bytes into the mapping.
  std::memcpy(static_cast<char*>(map.pMapped) + 0x10, "RCI$", 4);
  // The memory is checked after this without a flush, so the bytes must have arrived by the time
  // the mapping is gone.
  EXPECT_EQ(PhysicalMemoryUnmap(&map), 0);
  PhysicalMemoryClose(fd);
  EXPECT_EQ(sim.machine.memory().text(0xE0010, 4), "RCI$");
}

TEST(PhysicalMemory, TableAccessHooksDoNothing) {
  ktr::testkit::SimMachine sim;
  // Both hooks report TRUE whatever the address, even 0, and need neither a context nor an open
  // file.
  EXPECT_EQ(EnableSMBIOSTableMemoryAccess(0xF0000), TRUE);
  EXPECT_EQ(EnableRCITableMemoryAccess(0), TRUE);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

}  // namespace
