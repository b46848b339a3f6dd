// "/dev/mem" over the memory image: positioned transfers and mappings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "sim/sim_host.h"

namespace {

using ktr::sim::SimHost;

// A multiple of 4096 (0xF0000 is 240 pages), so it can be passed to mmap as it stands; the refusal
// table below adds 1 to it to break that alignment.
constexpr off_t kBiosArea = 0xF0000;

// One descriptor carries a shared offset through the test: it starts at 0xF0010, four bytes read
// bring it to 0xF0014, and four bytes written bring it to 0xF0018, which the last lseek confirms.
TEST(SimDevMem, SeekThenReadAndWriteReachTheImage) {
  SimHost machine;
  machine.memory().place(kBiosArea + 0x10, "_SM_");
  int fd = machine.open("/dev/mem", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(machine.lseek(fd, kBiosArea + 0x10, SEEK_SET), kBiosArea + 0x10);
  char got[4];
  ASSERT_EQ(machine.read(fd, got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "_SM_");
  EXPECT_EQ(machine.write(fd, "_DMI", 4), 4);  // the offset moved on
  EXPECT_EQ(machine.memory().text(kBiosArea + 0x14, 4), "_DMI");
  // pwrite brings its own position, so the descriptor's offset stays where the write left it. The
  // bytes 0x12 and 0x34 land at 0x400 and 0x401 and read back as the little-endian word 0x3412.
  EXPECT_EQ(machine.pwrite(fd, "\x12\x34", 2, 0x400), 2);
  EXPECT_EQ(machine.memory().u16(0x400), 0x3412);
  EXPECT_EQ(machine.lseek(fd, 0, SEEK_CUR), kBiosArea + 0x18);
  machine.close(fd);
}

TEST(SimDevMem, AMappingIsAPageAlignedCopyOfTheImage) {
  SimHost machine;
  // A fill byte other than zero lets the check of bytes[0] tell a hole copied from the image from
  // memory that was merely zeroed.
  machine.memory().set_fill_byte(0xFF);
  // The eight bytes at 0xFF8 end exactly at 0x1000, so a copy that falls short of the full page
  // would lose some of them.
  machine.memory().place(kBiosArea + 0xFF8, "12345678");
  int fd = machine.open("/dev/mem", O_RDONLY, 0);
  void* mapped = machine.mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, kBiosArea);
  ASSERT_NE(mapped, MAP_FAILED);
  // This is the alignment of the host address handed back, which is a separate matter from the
  // alignment of the file offset.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped) % 4096, 0u);
  const auto* bytes = static_cast<const uint8_t*>(mapped);
  EXPECT_EQ(std::memcmp(bytes + 0xFF8, "12345678", 8), 0);
  EXPECT_EQ(bytes[0], 0xFF);  // a hole
  EXPECT_EQ(machine.live_mappings(), 1u);
  // The mapping ends here while the descriptor is still open, so the count of live mappings
  // follows munmap and not close.
  EXPECT_EQ(machine.munmap(mapped, 4096), 0);
  EXPECT_EQ(machine.live_mappings(), 0u);
  machine.close(fd);
}

TEST(SimDevMem, WritesThroughASharedMappingReachTheImageAtMunmap) {
  SimHost machine;
  int fd = machine.open("/dev/mem", O_RDWR, 0);
  // Two pages from 0x7F000 cover 0x7F000 to 0x80FFF. The store at 0x1FFC therefore belongs to
  // address 0x80FFC, the last four bytes of the second page.
  auto* mapped = static_cast<uint8_t*>(machine.mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x7F000));
  ASSERT_NE(mapped, MAP_FAILED);
  std::memcpy(mapped + 0x1FFC, "RCI!", 4);
  // The mapping is a copy, so the store has not reached the image. The test asks present() because
  // reading a hole would return the fill byte and not show that nothing was placed.
  EXPECT_FALSE(machine.memory().present(0x80FFC));  // not yet
  ASSERT_EQ(machine.munmap(mapped, 8192), 0);
  EXPECT_EQ(machine.memory().text(0x80FFC, 4), "RCI!");
  // Bytes not written stay holes.
  EXPECT_FALSE(machine.memory().present(0x7F000));
  // 0x80FFB is the neighbour just below the written bytes. Its staying a hole shows that munmap
  // carries over changed bytes, not whole pages.
  EXPECT_FALSE(machine.memory().present(0x80FFB));
  machine.close(fd);
}

TEST(SimDevMem, AReadThroughTheHostSeesWritesOfALiveMapping) {
  SimHost machine;
  int fd = machine.open("/dev/mem", O_RDWR, 0);
  auto* mapped = static_cast<uint8_t*>(machine.mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  mapped[0x10] = 0x5A;
  uint8_t byte = 0;
  // Neither a flush nor a munmap stands between the store and this pread, so the host call itself
  // has to pick up what the live mapping holds.
  ASSERT_EQ(machine.pread(fd, &byte, 1, 0x10), 1);
  EXPECT_EQ(byte, 0x5A);
  mapped[0x11] = 0xA5;
  // The next check looks at the image directly and not through a host call, so the pending store
  // is pushed there first. The mapping stays live after the flush.
  machine.flush_mappings();
  EXPECT_EQ(machine.memory().u8(0x11), 0xA5);
  machine.munmap(mapped, 4096);
  machine.close(fd);
}

TEST(SimDevMem, PrivateMappingsNeverWriteBack) {
  SimHost machine;
  machine.memory().place(0x1000, "orig");
  int fd = machine.open("/dev/mem", O_RDWR, 0);
  // The descriptor and the protection both allow writing, so MAP_PRIVATE is what has to hold the
  // change back.
  auto* priv = static_cast<char*>(machine.mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0x1000));
  ASSERT_NE(priv, MAP_FAILED);
  std::memcpy(priv, "copy", 4);
  // munmap is the moment at which a shared mapping writes back, so the image is compared after it.
  machine.munmap(priv, 4096);
  EXPECT_EQ(machine.memory().text(0x1000, 4), "orig");
  machine.close(fd);
}

TEST(SimDevMem, UnmappingPartOfAMappingKeepsTheRest) {
  SimHost machine;
  int fd = machine.open("/dev/mem", O_RDWR, 0);
  // The three pages stand for 0x10000, 0x11000 and 0x12000. A different marker in each shows which
  // page has been written back.
  auto* mapped = static_cast<uint8_t*>(machine.mmap(nullptr, 3 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x10000));
  ASSERT_NE(mapped, MAP_FAILED);
  mapped[0] = 1;
  mapped[4096] = 2;
  mapped[8192] = 3;
  // Taking out the middle page writes back that page alone and leaves two separate pieces, so the
  // number of live mappings goes up from 1 to 2.
  ASSERT_EQ(machine.munmap(mapped + 4096, 4096), 0);
  EXPECT_EQ(machine.memory().u8(0x11000), 2);
  EXPECT_FALSE(machine.memory().present(0x10000));
  EXPECT_EQ(machine.live_mappings(), 2u);
  // A store made after the split must still find its own address: 8193 is 0x2001, so the byte
  // belongs at 0x12001.
  mapped[8193] = 4;
  ASSERT_EQ(machine.munmap(mapped + 8192, 4096), 0);
  EXPECT_EQ(machine.memory().u8(0x12001), 4);
  ASSERT_EQ(machine.munmap(mapped, 4096), 0);
  EXPECT_EQ(machine.memory().u8(0x10000), 1);
  EXPECT_EQ(machine.live_mappings(), 0u);
  machine.close(fd);
}

TEST(SimDevMem, MappingsAreRefusedAsTheKernelRefusesThem) {
  SimHost machine;
  int ro = machine.open("/dev/mem", O_RDONLY, 0);
  int wo = machine.open("/dev/mem", O_WRONLY, 0);
  int port = machine.open("/dev/port", O_RDWR, 0);
  // Each row spoils one thing in an otherwise acceptable request, so the errno can be put down to
  // that one thing.
  struct Case {
    const char* what;
    size_t length;
    int prot, flags, fd;
    off_t offset;
    int error;
  } cases[] = {
      {"offset not page-aligned", 4096, PROT_READ, MAP_SHARED, ro, kBiosArea + 1, EINVAL},
      {"length 0", 0, PROT_READ, MAP_SHARED, ro, kBiosArea, EINVAL},
      {"neither shared nor private", 4096, PROT_READ, 0, ro, kBiosArea, EINVAL},
      {"fixed address", 4096, PROT_READ, MAP_SHARED | MAP_FIXED, ro, kBiosArea, EINVAL},
      {"shared write on a read-only descriptor", 4096, PROT_READ | PROT_WRITE, MAP_SHARED, ro, kBiosArea, EACCES},
      {"write-only descriptor", 4096, PROT_READ, MAP_SHARED, wo, kBiosArea, EACCES},
      {"a file without mmap", 4096, PROT_READ, MAP_SHARED, port, 0, ENODEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Several rows in a row expect EINVAL; without this reset, a value left by the row before
    // could satisfy the check.
    errno = 0;
    EXPECT_EQ(machine.mmap(nullptr, c.length, c.prot, c.flags, c.fd, c.offset), MAP_FAILED);
    EXPECT_EQ(errno, c.error);
  }
  // A refused request must not leave a mapping registered.
  EXPECT_EQ(machine.live_mappings(), 0u);
  machine.close(ro);
  machine.close(wo);
  machine.close(port);
}

TEST(SimDevMem, AlignmentFollowsTheConfiguredPageSize) {
  SimHost machine;
  machine.kernel().page_size = 8192;
  EXPECT_EQ(machine.page_size(), 8192);
  int fd = machine.open("/dev/mem", O_RDONLY, 0);
  errno = 0;
  // 0x1000 would do for 4096-byte pages but is half a page here, so it is refused, while 0x2000 is
  // accepted. The length of 4096 is also less than a page and does no harm: the offset is what
  // must be aligned.
  EXPECT_EQ(machine.mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0x1000), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  void* mapped = machine.mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0x2000);
  ASSERT_NE(mapped, MAP_FAILED);
  machine.munmap(mapped, 4096);
  machine.close(fd);
}

}  // namespace
