// The BIOS update commands of the SMBIOS command block, on a machine whose
// update transport keeps the image it is handed.
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/biosapm_update_machine.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::image_bytes;
using ktr::testkit::TempDir;
using ktr::testkit::UpdateMachine;
using ktr::testkit::write_bytes;

// A command block; a path argument is passed as the 32-bit address it is.
struct Command {
  SMBIOSCmdBlock block{};
  explicit Command(u32 code) {
    block.command = code;
    // Preset to failure, so a command that leaves the status alone does not read as success.
    block.status = -1;
  }
  // The address is stored and the text is not copied, so path must outlive run. A temporary path
  // works in a one-line call because it lives until the full expression ends.
  Command(u32 code, const std::string& path) : Command(code) {
    const u32 address = static_cast<u32>(reinterpret_cast<uintptr_t>(path.c_str()));
    std::memcpy(block.parameters, &address, sizeof address);
  }
  s32 run() {
    const s32 status = SMBIOSProcessCommand(&block);
    EXPECT_EQ(status, block.status) << "the result is the block's status";
    return block.status;
  }
  u16 result16() const {
    u16 value;
    // The answer takes the first two bytes of parameters, where a path command has its address.
    std::memcpy(&value, block.parameters, sizeof value);
    return value;
  }
};

struct BiosUpdateCommands : ::testing::Test {
  void SetUp() override {
    machine.install();
    path = folder.path() + "/image.hdr";
  }
  TempDir folder;
  UpdateMachine machine;
  std::string path;
};

TEST_F(BiosUpdateCommands, StageVerifyAndCancelThroughTheBlock) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{4064}, size_t{4065}, size_t{300000}}) {
    const std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    ASSERT_EQ(Command(20, path).run(), 0) << length;
    EXPECT_EQ(machine.staged, image) << length;

    Command enabled(24);
    EXPECT_EQ(enabled.run(), 0);
    EXPECT_EQ(enabled.result16(), TRUE) << "staging sets the pending token";

    // Staging fills staged, while verifying reads resident, so the test supplies the resident
    // image itself.
    machine.resident = image;
    EXPECT_EQ(Command(25, path).run(), 0) << length;
    // An empty image has no byte to change, and changed[0] would be out of bounds.
    if (length != 0) {
      std::vector<u8> changed = image;
      changed[length / 2] ^= 0x01;
      write_bytes(path, changed);
      EXPECT_EQ(Command(25, path).run(), 9) << length;
    }
    EXPECT_EQ(Command(21).run(), 0);
  }
}

TEST_F(BiosUpdateCommands, SupportIsReportedInTheBlock) {
  Command supported(22);
  EXPECT_EQ(supported.run(), 0);
  // The block must give the same answer as the direct call.
  EXPECT_EQ(supported.result16(), SMBIOSUpdateBIOSImgSupport());
  EXPECT_EQ(supported.result16(), TRUE);

  UpdateMachine old;
  old.systemId = 0x7C;
  old.version = "A05";
  // Installed after the fixture's machine, this one answers the requests that follow.
  old.install();
  Command refused(22);
  // The status says that the question was answered; the refusal itself is the FALSE in the result.
  EXPECT_EQ(refused.run(), 0);
  EXPECT_EQ(refused.result16(), FALSE);
}

TEST_F(BiosUpdateCommands, MissingImageFileIsAFailure) {
  EXPECT_EQ(Command(20, folder.path() + "/none").run(), -1);
  EXPECT_TRUE(machine.staged.empty());
  // The block starts zeroed, so without a path the command finds address 0.
  EXPECT_EQ(Command(20).run(), -1) << "no path at all";
  EXPECT_EQ(Command(25).run(), -1);
}

}  // namespace
