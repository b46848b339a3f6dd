// BIOS images through the request dispatcher down to the update driver: the
// packetized exchange arrives byte for byte, and reads back the same.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>

#include <gtest/gtest.h>

#include "device/update_driver_files.h"
#include "sim/update_driver.h"
#include "testkit/devframe_dispatcher.h"
#include "testkit/update_driver_requests.h"

namespace {

using ktr::sim::UpdateDriver;
using ktr::testkit::RequestBuffer;

// The firmware's update structure, type 222 with bit 0 of byte 15 set.
s32 packet_update_structure(u16* size, void* buffer, u16, u8 type, u16, u16) {
  // Both refusals return before anything is written: any type but 222, and a buffer with no room
  // for the 16 bytes. On success the size is set to the bytes delivered.
  if (type != 222 || *size < 16) return 2;
  u8 structure[16] = {222, 16};
  structure[15] = 1;
  std::memcpy(buffer, structure, sizeof structure);
  *size = sizeof structure;
  return 0;
}

// Sends the dispatcher's lower calls into the Linux back end, so a request passes through both
// layers before it reaches the simulated driver. The base SetUp has to run first, because it
// prepares the pUHCDG that is changed here.
class UpdateEndToEnd : public ktr::testkit::DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    pUHCDG->header.pfnLowerIoControl = UMLXDeviceIoControl;
  }
  // Has to be called before the first write of a test that expects packets. Without it the
  // dispatcher hands the image on whole, as the second test shows.
  void packetized() {
    pUHCDG->smbiosTableInfo[0] = 1;
    pUHCDG->smbiosTableInfo[14] = 64;
    backends.smbios_get_struct = packet_update_structure;
  }
  // The image follows a 48-byte header, so an empty image is a request of just 48 bytes. The value
  // returned is the request's status; the call itself must give TRUE.
  s32 write_image(const std::vector<u8>& image) {
    RequestBuffer request(48 + image.size());
    std::copy(image.begin(), image.end(), request.bytes.begin() + 48);
    EXPECT_EQ(general(request, 1), TRUE);
    return request.status();
  }
  // Sub-function 4, in the word at offset 16, reads the image back. Just the 48-byte header goes
  // in, while the output size covers the header and the length wanted.
  std::vector<u8> read_back(u32 length, s32* status) {
    RequestBuffer request(48 + length);
    request.set32(16, 4);
    EXPECT_EQ(send(KTRBAS_IOCTL_GENERAL, request, 48, request.size()), TRUE);
    *status = request.status();
    return std::vector<u8>(request.bytes.begin() + 48, request.bytes.end());
  }
};

// With the sysfs and proc files switched off, no older interface can take the image in place of
// the packet path. The lengths sit on the edges of a packet, which carries 4064 bytes of image in
// its 4096.
TEST_F(UpdateEndToEnd, PacketizedImagesArriveByteForByte) {
  packetized();
  UpdateDriver::Options options;
  options.sysfs = false;
  options.proc = false;
  UpdateDriver driver(sim.machine, options);
  u32 lengths[] = {0, 1, 4064, 4065, 300 * 1024 + 17};
  u32 sequence = 0;
  size_t expectedLoads = 0;
  for (u32 length : lengths) {
    SCOPED_TRACE(length);
    // The second argument differs for each length, for instance 17 for the last one, so an image
    // left over from an earlier transfer would not match.
    std::vector<u8> image = ktr::testkit::test_image(length, static_cast<u8>(length));
    EXPECT_EQ(write_image(image), 0);
    auto loads = driver.loads();
    ASSERT_EQ(loads.size(), ++expectedLoads);
    const auto& load = loads.back();
    EXPECT_TRUE(load.packetized);
    EXPECT_EQ(load.packet_size, 4096u);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(load.packets.problems.empty()) << load.packets.problems.front();
    // Rounds up to whole packets and adds one: 0 bytes give 1 packet, 1 and 4064 give 2, 4065
    // gives 3, and 307217 gives 77.
    EXPECT_EQ(load.packets.count, (length + 4063) / 4064 + 1);
    // The gathered payload may be longer than the image, so only its first bytes are compared,
    // after making sure there are enough of them.
    ASSERT_GE(load.packets.payload.size(), length);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), load.packets.payload.begin()));
    // The first transfer's number is not known beforehand, so 0 stands for "none yet". From then
    // on each transfer must count up by exactly one.
    if (sequence != 0) {
      EXPECT_EQ(load.packets.sequence, sequence + 1);
    }
    sequence = load.packets.sequence;

    s32 status = -1;
    std::vector<u8> back = read_back(length, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back, image);
  }
  // The reset before each transfer, then the gathered image after its last packet.
  auto types = driver.writes_to(ktr::update_driver::kImageType);
  ASSERT_GE(types.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
            (std::vector<std::string>{"packet", "mono", "packet", "init"}));
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

TEST_F(UpdateEndToEnd, WithoutPacketSupportTheImageGoesWhole) {
  UpdateDriver driver(sim.machine, UpdateDriver::Options{});
  std::vector<u8> image = ktr::testkit::test_image(70000);
  EXPECT_EQ(write_image(image), 0);
  auto loads = driver.loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_FALSE(loads[0].packetized);
  EXPECT_EQ(loads[0].raw, image);
  s32 status = -1;
  EXPECT_EQ(read_back(70000, &status), image);
  EXPECT_EQ(status, 0);
}

TEST_F(UpdateEndToEnd, OtherSubFunctionsOfTheBackEnd) {
  UpdateDriver driver(sim.machine, UpdateDriver::Options{});
  // Kernel-driver functions the dispatcher forwards: not served here.
  for (u32 subFunction : {33u, 40u, 51u}) {
    SCOPED_TRACE(subFunction);
    RequestBuffer request(48);
    EXPECT_EQ(general(request, subFunction), FALSE);
    EXPECT_EQ(request.status(), 1);
  }
  // Straight to the back end.
  struct Case {
    u32 subFunction;
    s32 result;
    s32 status;
  } cases[] = {{53, TRUE, 0}, {55, TRUE, 0}, {56, TRUE, 0}, {54, FALSE, 1}, {57, FALSE, 1}, {60, FALSE, 1}, {0, FALSE, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subFunction);
    RequestBuffer request(48);
    request.set32(16, c.subFunction);
    EXPECT_EQ(UMLXDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, request.data(), 48, request.data(), 48, &returned, nullptr),
              c.result);
    EXPECT_EQ(request.status(), c.status);
  }
  EXPECT_TRUE(driver.writes().empty()) << "none of them touches a file";
  // Request codes it does not know, and requests too small to answer in.
  RequestBuffer other(48, 0xAB);
  EXPECT_EQ(UMLXDeviceIoControl(0, 0x40046c05, other.data(), 48, other.data(), 48, &returned, nullptr), FALSE);
  // The sub-function word ends at byte 20, so 19 bytes of input are one too few to read it.
  EXPECT_EQ(UMLXDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, other.data(), 19, other.data(), 48, &returned, nullptr),
            FALSE);
  EXPECT_EQ(UMLXDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, other.data(), 48, other.data(), 15, &returned, nullptr),
            FALSE);
  EXPECT_EQ(UMLXDeviceIoControl(0, KTRBAS_IOCTL_CALLINTF, nullptr, 73, other.data(), 73, &returned, nullptr), FALSE);
  EXPECT_EQ(other.bytes, std::vector<u8>(48, 0xAB)) << "untouched";
}

}  // namespace
