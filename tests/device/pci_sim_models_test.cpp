// The simulated PCI functions behave as the hardware and kernel files the
// PCI back end is tested against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::sim::PciBus;
using ktr::sim::PciFunction;

TEST(PciSimModels, TheDeviceListIsInLocationOrderAsTheKernelWritesIt) {
  ktr::testkit::SimMachine sim;
  PciBus pci(sim.machine.files());
  pci.add({2, 1, 0}, 0xF2C4, 0x5A21, 0x020000).poke_u8(0x3C, 0x0B);
  pci.add({0, 0x1F, 3}, 0xF1A7, 0x3B30, 0x0C0500);
  std::string list = pci.device_list();
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(list.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 16), "00fb\tf1a73b30\t0\t");
  EXPECT_EQ(lines[1].substr(0, 16), "0208\tf2c45a21\tb\t");
  // Reading it through the machine gives the same text.
  int fd = ktr::host().open(PciBus::kDeviceListPath, O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  std::string read(4096, '\0');
  ssize_t got = ktr::host().read(fd, read.data(), read.size());
  ktr::host().close(fd);
  EXPECT_EQ(read.substr(0, static_cast<size_t>(got)), list);
}

TEST(PciSimModels, VpdAnswersTheAddressAndFlagProtocolAfterItsDelay) {
  PciFunction f({0, 0, 0}, 0xF2C4, 0x5A21, 0x020000);
  u8 cap = f.add_vpd({0x82, 0x02, 0x00, 'O', 'K', 0x78}, 2);
  EXPECT_EQ(f.u8_at(0x34), cap);
  EXPECT_EQ(f.u8_at(cap), PciFunction::kVpdCapabilityId);
  u8 address[2] = {0x04, 0x00};  // flag clear: read the word at 4
  ASSERT_EQ(f.write(address, 2, cap + 2), 2);
  u8 flag[2];
  for (int poll = 0; poll < 2; ++poll) {
    ASSERT_EQ(f.read(flag, 2, cap + 2), 2);
    EXPECT_EQ(flag[1] & 0x80, 0) << poll;
  }
  ASSERT_EQ(f.read(flag, 2, cap + 2), 2);
  EXPECT_EQ(flag[1] & 0x80, 0x80);
  u8 data[4];
  ASSERT_EQ(f.read(data, 4, cap + 4), 4);
  EXPECT_EQ(std::vector<u8>(data, data + 4), (std::vector<u8>{'K', 0x78, 0xFF, 0xFF}));  // blank past the VPD

  // A write: data first, then the address with the flag set; the flag clears when done.
  const u8 word[4] = {1, 2, 3, 4};
  ASSERT_EQ(f.write(word, 4, cap + 4), 4);
  u8 write_at[2] = {0x08, 0x80};
  ASSERT_EQ(f.write(write_at, 2, cap + 2), 2);
  for (int poll = 0; poll < 3; ++poll) ASSERT_EQ(f.read(flag, 2, cap + 2), 2);
  EXPECT_EQ(flag[1] & 0x80, 0);
  std::vector<u8> vpd = f.vpd();
  ASSERT_EQ(vpd.size(), 12u);
  EXPECT_EQ(std::vector<u8>(vpd.begin() + 8, vpd.end()), (std::vector<u8>{1, 2, 3, 4}));
  EXPECT_EQ(f.vpd_reads_started(), 1u);
}

TEST(PciSimModels, FixedRegistersIgnoreWritesAndTheFileEndsAtItsSize) {
  PciFunction f({0, 0, 0}, 0xF1A7, 0x3B10, 0x060000);
  u8 cap = f.add_capability(0x01, 8);
  std::vector<u8> ones(256, 0xFF);
  ASSERT_EQ(f.write(ones.data(), ones.size(), 0), 256);
  EXPECT_EQ(f.u16_at(0), 0xF1A7);
  EXPECT_EQ(f.u16_at(2), 0x3B10);
  EXPECT_EQ(f.u8_at(0x0B), 0x06);
  EXPECT_EQ(f.u8_at(0x34), cap);
  EXPECT_EQ(f.u8_at(cap + 1), 0);
  EXPECT_EQ(f.u16_at(0x04), 0xFFFF);  // the command register is writable
  u8 byte;
  EXPECT_EQ(f.read(&byte, 1, 256), 0);
  EXPECT_EQ(f.read(&byte, 1, -1), -EINVAL);
}

}  // namespace
