// The PCI back end on this machine's own "/proc/bus/pci", through the Linux
// host: every listed function is found by its IDs, in list order, and reads
// back as its file holds it.
#include <gtest/gtest.h>
#include <ktrbas/device/pci.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "testkit/devio_machine.h"

namespace {

// Takes the kernel's own list of PCI functions as the truth and checks the library against it.
// Each listed function is looked up by ID through both search calls, and its first 64
// configuration bytes are compared with its proc file. Functions can share an ID, so a running
// count per ID supplies the match index; this holds only while the library searches in list order.
// The test skips when the proc directory is absent.
struct Listed {
  u8 bus;
  u8 device;
  u8 function;
  u16 vendor;
  u16 device_id;
};

std::vector<Listed> listed_functions() {
  std::vector<Listed> listed;
  std::ifstream list("/proc/bus/pci/devices");
  std::string line;
  while (std::getline(list, line)) {
    unsigned location = 0;
    unsigned ids = 0;
    if (std::sscanf(line.c_str(), "%x %x", &location, &ids) != 2) continue;
    // The first field holds the bus above an 8-bit device and function: 00fb is bus 0, device
    // 0x1F, function 3. The second holds the vendor in its upper half.
    listed.push_back({static_cast<u8>(location >> 8), static_cast<u8>((location & 0xFF) >> 3),
                      static_cast<u8>(location & 7), static_cast<u16>(ids >> 16), static_cast<u16>(ids)});
  }
  return listed;
}

std::vector<u8> file_bytes(const Listed& f, size_t count) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/bus/pci/%02x/%02x.%d", f.bus, f.device, f.function);
  std::ifstream file(path, std::ios::binary);
  std::vector<u8> bytes(count);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  // Cut to what was read, so a missing or short file shows as a wrong size and not as zero bytes.
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

TEST(PciRealMachine, EveryListedFunctionIsFoundAndReadsAsItsFile) {
  struct stat st;
  if (::stat("/proc/bus/pci", &st) != 0) GTEST_SKIP() << "this machine has no /proc/bus/pci";
  ASSERT_EQ(&ktr::host(), &ktr::linux_host());
  ktr::testkit::AttachedPciLock lock;
  std::vector<Listed> listed = listed_functions();
  ASSERT_FALSE(listed.empty());
  u8 highest_bus = 0;
  for (const Listed& f : listed) highest_bus = f.bus > highest_bus ? f.bus : highest_bus;

  std::map<u32, u16> seen;  // matches of each ID before this function
  for (const Listed& f : listed) {
    SCOPED_TRACE(testing::Message() << std::hex << int{f.bus} << ":" << int{f.device} << "." << int{f.function} << " "
                                    << f.vendor << ":" << f.device_id);
    u32 id = static_cast<u32>(f.device_id) << 16 | f.vendor;
    // The first function with an ID asks for match 0, the next for match 1.
    u16 index = seen[id]++;
    PCIAddress found{};
    ASSERT_EQ(PCIFindDevice(highest_bus, id, index, &found), 0);
    EXPECT_EQ(found.bus, f.bus);
    EXPECT_EQ(found.device, f.device);
    EXPECT_EQ(found.function, f.function);

    std::vector<u8> expected = file_bytes(f, 64);
    ASSERT_EQ(expected.size(), 64u);
    u8 header[64];
    PCIAddress at{0, 64, f.bus, f.device, f.function};
    ASSERT_EQ(PCIConfigSpaceRead(&at, header), 0);
    EXPECT_EQ(std::vector<u8>(header, header + 64), expected);

    PCISearchRecord search{f.vendor, f.device_id, index, 0, 0, 0, 0};
    ASSERT_EQ(PCIFindDevByID(&search), 0);
    EXPECT_EQ(search.bus, f.bus);
    EXPECT_EQ(search.device, f.device);
    EXPECT_EQ(search.function, f.function);
  }
}

}  // namespace
