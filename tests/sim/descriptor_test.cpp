// Descriptors of simulated files: real, unique numbers that no real open can
// take while they are open, safe to use from several threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "sim/sim_host.h"

namespace {

using ktr::sim::SimHost;

TEST(SimDescriptors, ASimulatedDescriptorHoldsARealNumber) {
  SimHost machine;
  int fd = machine.open("/dev/mem", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  // The number is reserved in the process: a real open cannot get it.
  EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  int real = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(real, 0);
  EXPECT_NE(real, fd);
  // A stray real call on it touches /dev/null, never the machine's memory.
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ::close(real);
  // The real descriptor is not counted; the one open entry is /dev/mem.
  EXPECT_EQ(machine.open_descriptors(), 1u);
  EXPECT_EQ(machine.close(fd), 0);
  EXPECT_EQ(machine.open_descriptors(), 0u);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the number went back to the process
}

TEST(SimDescriptors, ARealDescriptorIsNotTakenForASimulatedOne) {
  SimHost machine;
  machine.files().add_text("/proc/bus/pci/devices", "0008\tf1a73b10\n");
  int real = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(real, 0);
  char byte = 1;
  // Unknown descriptors go to the kernel.
  EXPECT_EQ(machine.read(real, &byte, 1), 1);
  EXPECT_EQ(byte, 0);
  int sim = machine.open("/proc/bus/pci/devices", O_RDONLY, 0);
  ASSERT_GE(sim, 0);
  char text[4];
  EXPECT_EQ(machine.read(sim, text, sizeof text), 4);
  EXPECT_EQ(std::string(text, 4), "0008");
  EXPECT_EQ(machine.close(real), 0);
  EXPECT_EQ(machine.close(sim), 0);
}

TEST(SimDescriptors, ThreadsOpeningAndClosingNeverShareANumber) {
  SimHost machine;
  // Ten bytes, so the four-byte read at offset 2 below always has enough data.
  machine.files().add_bytes("/sys/devices/platform/revuvo/smi_data", "0123456789");
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // Atomic because the threads also count failures outside the lock.
  std::atomic<int> failures{0};
  std::mutex seen_mutex;
  std::set<int> live;  // numbers open at this moment, from any thread
  auto worker = [&](int id) {
    for (int round = 0; round < kRounds; ++round) {
      // In the same round, threads with neighbouring ids open different files, so both kinds are
      // open side by side.
      const char* path = (round + id) % 2 ? "/dev/mem" : "/sys/devices/platform/revuvo/smi_data";
      int fd = machine.open(path, O_RDWR, 0);
      int real = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0 || real < 0) {
        ++failures;
        continue;
      }
      {
        std::lock_guard lock(seen_mutex);
        // insert reports false when the number is already in the set, meaning two open descriptors
        // share it. Real and simulated numbers go into one set, so a clash between the two kinds
        // is caught too.
        if (!live.insert(fd).second || !live.insert(real).second) ++failures;
      }
      char buf[4];
      if (machine.pread(fd, buf, sizeof buf, 2) != 4) ++failures;
      {
        // The numbers must leave the set before they are closed. Once closed, another thread may
        // be given the same number at once, and finding it still listed would count as a false
        // failure.
        std::lock_guard lock(seen_mutex);
        live.erase(fd);
        live.erase(real);
      }
      ::close(real);
      if (machine.close(fd) != 0) ++failures;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
  // The worker uses this function's locals by reference, so all threads must end before the totals
  // are checked and the locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(machine.open_descriptors(), 0u);
}

TEST(SimDescriptors, EachDescriptorKeepsItsOwnOffset) {
  SimHost machine;
  machine.files().add_text("/sys/firmware/efi/systab", "ACPI20=0x7ff\nSMBIOS=0xe0000\n");
  int a = machine.open("/sys/firmware/efi/systab", O_RDONLY, 0);
  int b = machine.open("/sys/firmware/efi/systab", O_RDONLY, 0);
  char first[6], second[6];
  ASSERT_EQ(machine.read(a, first, 6), 6);
  // The first line is 12 characters and a newline, so offset 13 is the start of "SMBIOS".
  ASSERT_EQ(machine.lseek(b, 13, SEEK_SET), 13);
  ASSERT_EQ(machine.read(b, second, 6), 6);
  EXPECT_EQ(std::string(first, 6), "ACPI20");
  EXPECT_EQ(std::string(second, 6), "SMBIOS");
  // A seek of 0 from the current position only reports it: still 6, although b has moved on to 19.
  EXPECT_EQ(machine.lseek(a, 0, SEEK_CUR), 6);
  // The two lines are 13 and 15 bytes with their newlines, 28 in all; a read from there returns 0
  // as end of file.
  EXPECT_EQ(machine.lseek(a, 0, SEEK_END), 28);
  EXPECT_EQ(machine.read(a, first, 6), 0);
  machine.close(a);
  machine.close(b);
}

TEST(SimDescriptors, ClosedOrUnknownDescriptorsAreBad) {
  SimHost machine;
  int fd = machine.open("/dev/port", O_RDWR, 0);
  ASSERT_EQ(machine.close(fd), 0);
  char byte;
  // Cleared so that the EBADF checked below must come from this read.
  errno = 0;
  EXPECT_EQ(machine.read(fd, &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
  // Closing twice has to fail as it does for a real descriptor, not succeed silently.
  EXPECT_EQ(machine.close(fd), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
