// Staging and verifying images on a machine with packet-update support: the
// image travels through the request dispatcher's packets to the lower request
// function and back, and failures of the transport read as failures.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/image_packets.h"
#include "sim/update_driver.h"
#include "testkit/biosapm_update_machine.h"
#include "testkit/devframe_dispatcher.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::DispatcherFixture;
using ktr::testkit::image_bytes;
using ktr::testkit::UpdateMachine;
using ktr::testkit::write_bytes;

// Stages image files with SMBIOSPrepUpdateBIOSImg and checks them with
// SMBIOSVerifyResidentBIOSImg, where requests the machine does not answer itself go on to
// UHBASDeviceIoControl. In PacketUpdate the lower request function records what reaches it in
// calls and takes its replies from answer.fill. UpdateDriverMachine puts UMLXDeviceIoControl in
// that place, so the same requests end at a simulated driver. Both fixtures name the image file in
// path, and a test writes it before staging or verifying.
constexpr u32 kPacket = 4096;
// A packet opens with a 32-byte header, which leaves 4096 - 32 = 4064 bytes for the image;
// gathered and serve_read_back skip the same 32 bytes.
constexpr u32 kPayload = 4064;

// The update structure announcing packet updates, as the dispatcher's
// structure lookup finds it.
s32 packet_update_structure(u16* size, void* buffer, u16, u8 type, u16, u16) {
  // size is the buffer's capacity on entry and the structure's length on return, so a buffer under
  // 16 bytes is refused before the copy could run past it.
  if (type != 222 || *size < 16) return -1;
  // An SMBIOS structure starts with its type and its length, here 222 and 16.
  u8 bytes[16] = {222, 16};
  bytes[15] = 0x01;
  std::memcpy(buffer, bytes, sizeof bytes);
  *size = sizeof bytes;
  return 0;
}

// Low byte first: 0x34 0x12 gives 0x1234. Two bytes must be readable at p.
u16 le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// Puts the update machine above the base fixture's dispatcher. The machine forwards into that
// dispatcher, so it is created after the base is set up and destroyed before the base is torn
// down.
class PacketUpdate : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    u8* info = pUHCDG->smbiosTableInfo;
    info[0] = 1;
    info[14] = 32;
    backends.smbios_get_struct = packet_update_structure;
    // The firmware layer's own requests go to the stand-in machine; the image
    // requests go on to the dispatcher as they would from the module.
    machine = std::make_unique<UpdateMachine>();
    machine->device.other = [](u32, u8* buffer, u32 inSize, u32 outSize) -> s32 {
      u32 bytes = 0;
      // One buffer serves as input and output, so the reply overwrites the request; the returned
      // byte count is dropped.
      return UHBASDeviceIoControl(static_cast<u32>(GetModuleDeviceHandle()), KTRBAS_IOCTL_GENERAL, buffer, inSize,
                                  buffer, outSize, &bytes, nullptr);
    };
    machine->install();
    // This fixes just the name; the file appears when a test calls write_bytes.
    path = folder.path() + "/image.hdr";
  }
  void TearDown() override {
    machine.reset();
    DispatcherFixture::TearDown();
  }

  // The image as the lower request function received it: the payloads of
  // the data packets one after the other, cut to length.
  static std::vector<u8> gathered(size_t length, u32& packetCount) {
    // Data packets are the calls of function 52, with the packet 44 bytes into the request and its
    // number at offset 16 of the header. Packet 0 is counted but adds no image bytes. Later
    // packets add their full 4064 bytes, padding included, so a 4065-byte image gathers 8128 bytes
    // from packets 1 and 2 and is then cut. A transfer that is too short stays short and fails the
    // caller's comparison.
    std::vector<u8> image;
    packetCount = 0;
    for (const auto& call : calls) {
      if (call.function != 52) continue;
      const u8* packet = call.in.data() + 44;
      EXPECT_EQ(le16(packet + 16), packetCount) << "packets arrive in order";
      ++packetCount;
      if (le16(packet + 16) > 0) image.insert(image.end(), packet + 32, packet + kPacket);
    }
    if (image.size() > length) image.resize(length);
    return image;
  }

  // A lower request function that answers read-backs with this image.
  static void serve_read_back(const std::vector<u8>& resident) {
    // Static, so that the handler can use the image without capturing it and after this function
    // has returned; another call replaces it.
    static std::vector<u8> image;
    image = resident;
    answer.fill = [](u32 function, u8* out, u32 outSize) {
      if (function != 4) return;
      // The reply is 48 bytes followed by whole packets: an outSize of 12336 holds (12336 - 48) /
      // 4096 = 3. Packet 0 carries no image data, so filling starts at packet 1.
      u32 packets = (outSize - 48) / kPacket;
      for (u32 p = 1; p < packets; ++p) {
        // Packet 1 starts at image offset 0 and packet 2 at 4064; for a 4065-byte image packet 2
        // therefore gets a single byte.
        size_t at = size_t{p - 1} * kPayload;
        if (at >= image.size()) break;
        size_t n = std::min<size_t>(kPayload, image.size() - at);
        std::memcpy(out + 48 + size_t{p} * kPacket + 32, image.data() + at, n);
      }
    };
  }

  std::unique_ptr<UpdateMachine> machine;
  ktr::testkit::TempDir folder;
  std::string path;
};

TEST_F(PacketUpdate, StagedImageArrivesByteForByte) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{4064}, size_t{4065}, size_t{300000}}) {
    // Recorded calls and the token byte would carry over from the previous length, so both are
    // cleared to make the checks speak for this round.
    calls.clear();
    std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    machine->device.cmos[UpdateMachine::kTokenIndexPort][UpdateMachine::kTokenByte] = 0;
    ASSERT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), 0) << length;
    u32 packets = 0;
    EXPECT_EQ(gathered(length, packets), image) << length;
    // The data packets are rounded up and packet 0 is added: length 0 gives 1, 4064 gives 2, 4065
    // gives 3 and 300000 gives 75.
    EXPECT_EQ(packets, (length + kPayload - 1) / kPayload + 1) << length;
    EXPECT_EQ(calls.front().function, 3u) << "the transfer starts with a reset";
    EXPECT_EQ(machine->token_byte(), UpdateMachine::kPendingOrValue) << length;
  }
}

TEST_F(PacketUpdate, VerifyReadsTheResidentImageBack) {
  // Length 0 is left out because the change below needs a last byte.
  for (size_t length : {size_t{1}, size_t{4064}, size_t{4065}, size_t{300000}}) {
    std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    serve_read_back(image);
    EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 0) << length;
    std::vector<u8> changed = image;
    // Changing the last byte shows that the comparison reaches the end of the image; at 4065 that
    // byte is alone in packet 2.
    changed[length - 1] ^= 0x80;
    write_bytes(path, changed);
    EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 9) << length;
  }
}

TEST_F(PacketUpdate, MissingUpdateDriverIsAFailure) {
  write_bytes(path, image_bytes(5000));
  // No update driver: the reset of the image finds no driver file.
  answer.fill = [](u32 function, u8* out, u32) {
    if (function == 3) {
      // The status sits at offset 12 of the reply. Staging turns this 7 into -1.
      s32 missing = 7;
      std::memcpy(out + 12, &missing, 4);
    }
  };
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1);
  EXPECT_EQ(machine->token_byte(), 0) << "nothing pending";
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, 3u) << "only the reset was tried; no packet was sent";
}

TEST_F(PacketUpdate, PacketRefusedHalfWayIsAFailure) {
  write_bytes(path, image_bytes(3 * kPayload));
  static int packetsSeen;
  // A static is zeroed once per process, so the count is set again for a repeated run.
  packetsSeen = 0;
  answer.fill = [](u32 function, u8* out, u32) {
    // The function is tested first, so the reset is not counted. Three payloads make four packets,
    // and the refused third one still has a successor.
    if (function == 52 && ++packetsSeen == 3) {
      s32 failed = 9;
      std::memcpy(out + 12, &failed, 4);
    }
  };
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1);
  EXPECT_EQ(machine->token_byte(), 0);
}

TEST_F(PacketUpdate, ReadBackWithoutDeviceHandleFails) {
  write_bytes(path, image_bytes(100));
  serve_read_back(image_bytes(100));
  s32 saved = pMHCDG->deviceHandle;
  pMHCDG->deviceHandle = -1;
  // EXPECT and not ASSERT, so that a failure still reaches the line that restores the shared
  // handle.
  EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), -1);
  pMHCDG->deviceHandle = saved;
}

// The same machine with the library's own back end below the dispatcher and
// the platform's update driver behind its files.
class UpdateDriverMachine : public PacketUpdate {
 protected:
  void SetUp() override {
    PacketUpdate::SetUp();
    // This must follow the base SetUp, which prepares the dispatcher's context; from here on
    // answer.fill no longer shapes the replies.
    pUHCDG->header.pfnLowerIoControl = UMLXDeviceIoControl;
  }
  static ktr::sim::UpdateDriver::Options platform_only() {
    ktr::sim::UpdateDriver::Options options;
    options.sysfs = false;
    options.proc = false;
    return options;
  }
};

TEST_F(UpdateDriverMachine, ImagesArriveAtTheDriverAndVerify) {
  ktr::sim::UpdateDriver driver(sim.machine, platform_only());
  size_t loads = 0;
  for (size_t length : {size_t{0}, size_t{1}, size_t{4064}, size_t{4065}, size_t{300 * 1024 + 17}}) {
    SCOPED_TRACE(length);
    std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    machine->device.cmos[UpdateMachine::kTokenIndexPort][UpdateMachine::kTokenByte] = 0;
    ASSERT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), 0);
    EXPECT_EQ(machine->token_byte(), UpdateMachine::kPendingOrValue);
    // The named copy keeps the reference to its last element valid below.
    auto taken = driver.loads();
    // Loads add up over the rounds: staging adds exactly one, and the verifications of the round
    // before added none.
    ASSERT_EQ(taken.size(), ++loads);
    const auto& load = taken.back();
    EXPECT_TRUE(load.packetized);
    EXPECT_TRUE(load.packets.problems.empty());
    EXPECT_EQ(load.packets.count, (length + kPayload - 1) / kPayload + 1);
    // The payload may run past the image with padding, so the prefix is compared; std::equal does
    // not check the second range's length, hence this check first.
    ASSERT_GE(load.packets.payload.size(), length);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), load.packets.payload.begin()));
    // An empty image has no byte to change.
    if (length == 0) continue;
    EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 0);
    std::vector<u8> changed = image;
    changed[length / 2] ^= 0x10;
    write_bytes(path, changed);
    EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 9);
  }
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

// The same transfer asked for through the SMBIOS command block, as a service
// would: command 20 stages the file, command 25 verifies it.
s32 path_command(u32 code, const std::string& file) {
  SMBIOSCmdBlock block{};
  block.command = code;
  // The block holds the string's address, not its text, so file must stay alive until the command
  // returns.
  const u32 address = static_cast<u32>(reinterpret_cast<uintptr_t>(file.c_str()));
  std::memcpy(block.parameters, &address, sizeof address);
  SMBIOSProcessCommand(&block);
  return block.status;
}

TEST_F(UpdateDriverMachine, CommandsStageAndVerifyThroughTheDriver) {
  ktr::sim::UpdateDriver driver(sim.machine, platform_only());
  for (size_t length : {size_t{1}, size_t{4065}, size_t{300 * 1024 + 17}}) {
    SCOPED_TRACE(length);
    std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    ASSERT_EQ(path_command(20, path), 0);
    const auto loads = driver.loads();
    ASSERT_FALSE(loads.empty());
    const auto& load = loads.back();
    EXPECT_TRUE(load.packets.problems.empty());
    ASSERT_GE(load.packets.payload.size(), length);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), load.packets.payload.begin()));
    EXPECT_EQ(path_command(25, path), 0);
    image[length - 1] ^= 0x01;
    write_bytes(path, image);
    EXPECT_EQ(path_command(25, path), 9);
  }
}

// With no driver object the requests fail in the back end itself, and staging, verifying and
// cancelling alike return -1.
TEST_F(UpdateDriverMachine, NoUpdateDriverIsAFailure) {
  write_bytes(path, image_bytes(5000));
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1);
  EXPECT_EQ(machine->token_byte(), 0) << "nothing pending";
  EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), -1);
  EXPECT_EQ(SMBIOSCancelUpdateBIOSImg(), -1);
}

}  // namespace
