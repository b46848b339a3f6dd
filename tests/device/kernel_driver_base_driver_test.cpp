// The simulated base driver: its sysfs files, their text forms and order of
// use, and its older device node.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host.h"
#include "sim/base_driver.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::BaseDriver;

// Drives the simulated base driver through the host's file calls and compares the answers with the
// BaseDriver object. The first test follows the sysfs sequence: set the buffer size, read its
// address, fill the data file, raise the SMI, then read the answer. The second sends request
// blocks to the device node, and the third builds the driver without its sysfs files. The two text
// helpers open and close a descriptor on each call, so a test that needs one to persist opens it
// itself.
std::string read_text(const char* path) {
  int fd = ktr::host().open(path, O_RDONLY, 0);
  // Failures come back as bracketed text, so a failed comparison shows which call went wrong.
  if (fd < 0) return "(no open)";
  char text[64] = {};
  ssize_t n = ktr::host().read(fd, text, sizeof text - 1);
  ktr::host().close(fd);
  return n >= 0 ? std::string(text, static_cast<size_t>(n)) : "(no read)";
}

// Gives the write's own result, or -1 if the open fails. A full count means only that the bytes
// were accepted: "999999\n" gives 7 although the size does not change.
ssize_t write_text(const char* path, int access, const std::string& text) {
  int fd = ktr::host().open(path, access, 0);
  if (fd < 0) return -1;
  ssize_t n = ktr::host().write(fd, text.data(), text.size());
  ktr::host().close(fd);
  return n;
}

TEST(KernelDriverBaseDriver, BufferSizeAddressAndSmiRequestInTheirOrder) {
  ktr::testkit::SimMachine sim;
  BaseDriver driver(sim.machine);
  std::string seen;
  driver.on_smi_request([&](std::vector<uint8_t>& buffer) {
    // Copied before the buffer is changed, so seen keeps the request while the buffer carries the
    // answer.
    seen.assign(buffer.begin(), buffer.end());
    buffer[0] = 'R';  // the firmware's answer
  });
  EXPECT_EQ(read_text(BaseDriver::kBufferSize), "0\n");
  // Size: written as "%u\n" and read back from the start on the same descriptor.
  int sizeFd = ktr::host().open(BaseDriver::kBufferSize, O_RDWR, 0);
  ASSERT_GE(sizeFd, 0);
  ASSERT_EQ(ktr::host().write(sizeFd, "8\n", 2), 2);
  // The write moved the file offset to 2; without the seek the read would start behind the digit.
  ASSERT_EQ(ktr::host().lseek(sizeFd, 0, SEEK_SET), 0);
  char sizeText[16] = {};
  // One byte is held back so that the zero-filled array stays terminated for sscanf.
  ASSERT_GT(ktr::host().read(sizeFd, sizeText, sizeof sizeText - 1), 0);
  unsigned long size = 0;
  ASSERT_EQ(std::sscanf(sizeText, "%lu", &size), 1);
  EXPECT_EQ(size, 8u);
  ktr::host().close(sizeFd);
  // A size beyond what the driver can give leaves the buffer as it was.
  EXPECT_EQ(write_text(BaseDriver::kBufferSize, O_WRONLY, "999999\n"), 7);
  EXPECT_EQ(read_text(BaseDriver::kBufferSize), "8\n");

  unsigned address = 0;
  // The address is hexadecimal text, unlike the decimal size. The temporary string lives until the
  // whole expression ends, so its c_str() is still valid inside sscanf.
  ASSERT_EQ(std::sscanf(read_text(BaseDriver::kBufferAddress).c_str(), "%x", &address), 1);
  EXPECT_EQ(address, driver.physical_address());
  EXPECT_EQ(ktr::host().open(BaseDriver::kBufferAddress, O_WRONLY, 0), -1) << "read-only";

  int data = ktr::host().open(BaseDriver::kSmiData, O_RDWR, 0);
  ASSERT_GE(data, 0);
  // With the size still 8, "ij" is dropped and the short count is returned instead of an error.
  EXPECT_EQ(ktr::host().pwrite(data, "abcdefghij", 10, 0), 8) << "transfers stop at the buffer's size";
  EXPECT_EQ(ktr::host().open(BaseDriver::kSmiRequest, O_RDONLY, 0), -1) << "write-only";
  EXPECT_EQ(write_text(BaseDriver::kSmiRequest, O_WRONLY, "0"), 1);
  EXPECT_EQ(driver.smi_requests(), 0) << "only \"1\" raises the SMI";
  EXPECT_EQ(write_text(BaseDriver::kSmiRequest, O_WRONLY, "1"), 1);
  EXPECT_EQ(driver.smi_requests(), 1);
  EXPECT_EQ(seen, "abcdefgh");
  char back[8] = {};
  // The descriptor was opened before the SMI and still sees the firmware's change.
  EXPECT_EQ(ktr::host().pread(data, back, sizeof back, 0), 8);
  EXPECT_EQ(std::string(back, 8), "Rbcdefgh") << "the buffer as the firmware left it, same length";
  ktr::host().close(data);
}

TEST(KernelDriverBaseDriver, DeviceNodeRequests) {
  ktr::testkit::SimMachine sim;
  BaseDriver driver(sim.machine);
  int node = ktr::host().open(BaseDriver::kDeviceNode, O_RDWR, 0);
  ASSERT_GE(node, 0);
  uint8_t request[32] = {};
  // Copying with memcpy avoids any alignment demand on the byte array.
  auto set = [&](size_t offset, uint32_t value) { std::memcpy(request + offset, &value, 4); };
  auto get = [&](size_t offset) {
    uint32_t value;
    std::memcpy(&value, request + offset, 4);
    return value;
  };
  set(BaseDriver::kNodeStatus, 0xFFFFFFFFu);
  set(BaseDriver::kNodeFunction, 44);
  set(BaseDriver::kNodeLength, 8);
  set(BaseDriver::kMakeBufferWantedSize, 64);
  // The reply is written over the request block. The status was preset to all ones, so a zero
  // there must come from the driver.
  EXPECT_EQ(ktr::host().ioctl(node, BaseDriver::kNodeRequest, request), 0);
  EXPECT_EQ(get(BaseDriver::kNodeStatus), 0u);
  EXPECT_EQ(get(BaseDriver::kMakeBufferAddress), driver.physical_address());
  EXPECT_EQ(driver.buffer().size(), 64u);

  // Functions without a handler fail, status untouched.
  set(BaseDriver::kNodeStatus, 0xFFFFFFFFu);
  set(BaseDriver::kNodeFunction, 49);
  EXPECT_EQ(ktr::host().ioctl(node, BaseDriver::kNodeRequest, request), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(get(BaseDriver::kNodeStatus), 0xFFFFFFFFu);
  // The handler leaves the block alone and only returns true, so the zero status checked below is
  // the driver's doing.
  driver.on_node_request([](uint32_t function, uint8_t*) { return function == 49 || function == 48; });
  EXPECT_EQ(ktr::host().ioctl(node, BaseDriver::kNodeRequest, request), 0);
  EXPECT_EQ(get(BaseDriver::kNodeStatus), 0u);
  EXPECT_EQ(ktr::host().ioctl(node, 0x5502, request), -1) << "another ioctl number";
  // The refused and the handled call of 49 are both listed; the request with the other ioctl
  // number adds nothing.
  EXPECT_EQ(driver.node_functions(), (std::vector<uint32_t>{44, 49, 49}));
  ktr::host().close(node);
}

TEST(KernelDriverBaseDriver, ModelsCanBeLeftOut) {
  ktr::testkit::SimMachine sim;
  BaseDriver::Options options;
  // Only the sysfs model is switched off; the device node must still open.
  options.sysfs = false;
  BaseDriver driver(sim.machine, options);
  EXPECT_EQ(ktr::host().open(BaseDriver::kSmiData, O_RDWR, 0), -1);
  EXPECT_EQ(errno, ENOENT);
  int node = ktr::host().open(BaseDriver::kDeviceNode, O_RDWR, 0);
  EXPECT_GE(node, 0);
  ktr::host().close(node);
}

}  // namespace
