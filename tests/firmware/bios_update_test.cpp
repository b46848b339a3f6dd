// Whether the staged BIOS update is supported and pending, staging,
// cancelling and verifying images, and the size of an open stream.
#include <ktrbas/firmware/bios.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/biosapm_update_machine.h"
#include "testkit/biosapm_wiped_blocks.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::image_bytes;
using ktr::testkit::TempDir;
using ktr::testkit::UpdateMachine;
using ktr::testkit::write_bytes;

// Runs the BIOS update calls against an UpdateMachine, whose fields choose what the machine offers
// and how its transport answers, and whose CMOS bank holds the token and checksum bytes. Fields
// that shape the machine, such as smbios or version, are set before install; status fields and
// fail_cmos_at are also changed between calls. Staging sends the image first and turns to the
// token once it is accepted, so the failure tests look at both. In the results 7 stands for a
// missing table or token, 9 for a differing image and -1 for other failures.
struct RevisionCase {
  u8 systemId;
  const char* version;
  booln supported;
};

// The rows set the last refused revision beside the first accepted one: 0x7C needs 6, 0x7F 8, 0x81
// 9, 0x83 8, 0x84 3 and 0x8E 2. X01 passes on 0x7C although 1 is below 6, as its letter is not A.
// On 0x7C, "A059" is read as 5 and refused, "A6" as 6 and accepted, and "A" and "A0x" as 0 and
// refused.
TEST(BiosUpdateSupport, MinimumRevisionsBySystem) {
  const RevisionCase cases[] = {
      {0x7C, "A05", FALSE}, {0x7C, "A06", TRUE}, {0x7C, "A10", TRUE}, {0x7C, "X01", TRUE},
      {0x7F, "A07", FALSE}, {0x7F, "A08", TRUE}, {0x81, "A08", FALSE}, {0x81, "A09", TRUE},
      {0x83, "A07", FALSE}, {0x83, "A08", TRUE}, {0x84, "A02", FALSE}, {0x84, "A03", TRUE},
      {0x8E, "A01", FALSE}, {0x8E, "A02", TRUE}, {0x80, "A00", TRUE},
      // Only the two characters after "A" count, and a non-digit ends the number.
      {0x7C, "A059", FALSE}, {0x7C, "A6", TRUE}, {0x7C, "A", FALSE}, {0x7C, "A0x", FALSE},
  };
  for (const RevisionCase& c : cases) {
    UpdateMachine machine;
    machine.systemId = c.systemId;
    machine.version = c.version;
    machine.install();
    EXPECT_EQ(SMBIOSUpdateBIOSImgSupport(), c.supported) << int{c.systemId} << " " << c.version;
  }
}

TEST(BiosUpdateSupport, RevisionCheckPassesWhenTheVersionCannotBeRead) {
  UpdateMachine machine;
  machine.install();
  // Offset 5 of the BIOS information structure is the number of the version string, and 0 means
  // there is none. Even a minimum of 99 then passes.
  machine.device.smbios_table[5] = 0;  // no version string
  EXPECT_EQ(SMBIOSUpdImgARevCheck(99), TRUE);
}

TEST(BiosUpdateSupport, RevisionCheckComparesTheMinimum) {
  UpdateMachine machine;
  machine.version = "A07";
  machine.install();
  // The minimum is inclusive: A07 meets 7 and misses 8.
  EXPECT_EQ(SMBIOSUpdImgARevCheck(7), TRUE);
  EXPECT_EQ(SMBIOSUpdImgARevCheck(8), FALSE);
  EXPECT_EQ(SMBIOSUpdImgARevCheck(-1), TRUE);
}

TEST(BiosUpdateSupport, NeedsTheTableTheInterfaceAndBothTokens) {
  struct Case {
    const char* name;
    void (*change)(UpdateMachine&);
  };
  const Case cases[] = {
      {"no SMBIOS", [](UpdateMachine& m) { m.smbios = false; }},
      {"no update interface", [](UpdateMachine& m) { m.updateInterface = false; }},
      {"no pending token", [](UpdateMachine& m) { m.pendingToken = false; }},
      {"no cancelled token", [](UpdateMachine& m) { m.cancelledToken = false; }},
  };
  for (const Case& c : cases) {
    UpdateMachine machine;
    // The change comes before install, so the machine is installed with that one part missing.
    c.change(machine);
    machine.install();
    EXPECT_EQ(SMBIOSUpdateBIOSImgSupport(), FALSE) << c.name;
  }
  // The unchanged machine is the control: it shows that the refusals above come from the part
  // taken away.
  UpdateMachine machine;
  machine.install();
  EXPECT_EQ(SMBIOSUpdateBIOSImgSupport(), TRUE);
}

TEST(BiosUpdateEnabled, ReadsThePendingToken) {
  UpdateMachine machine;
  machine.install();
  // A reference into the machine, so an assignment changes what the next query reads. 0xF1 and
  // 0x01 read as pending, with bit 0 set and bit 1 clear; 0xF0 and 0x02 do not.
  auto& bank = machine.device.cmos[UpdateMachine::kTokenIndexPort];
  bank[UpdateMachine::kTokenByte] = 0xF0;
  EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), FALSE);
  // Set: the byte with the AND mask's bits cleared equals the OR value.
  // The bits the AND mask keeps do not matter.
  bank[UpdateMachine::kTokenByte] = 0xF1;
  EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), TRUE);
  bank[UpdateMachine::kTokenByte] = 0x01;
  EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), TRUE);
  bank[UpdateMachine::kTokenByte] = 0x02;
  EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), FALSE);
}

TEST(BiosUpdateEnabled, FalseWithoutTokenOrReadableByte) {
  {
    UpdateMachine machine;
    machine.pendingToken = false;
    machine.install();
    EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), FALSE);
  }
  UpdateMachine machine;
  machine.install();
  // This byte would read as pending, so FALSE can come only from the failed read.
  machine.device.cmos[UpdateMachine::kTokenIndexPort][UpdateMachine::kTokenByte] = 0x01;
  machine.device.fail_cmos_at = 1;
  EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), FALSE);
}

// Prepares a bank with known contents and a path for the image. The checksummed range gets
// differing values, so that its sum depends on real data. The token byte is written after the
// loop, which would overwrite it if it lay in that range.
struct Staging : ::testing::Test {
  void SetUp() override {
    machine.install();
    auto& bank = machine.device.cmos[UpdateMachine::kTokenIndexPort];
    for (u32 i = UpdateMachine::kChecksumFirst; i <= UpdateMachine::kChecksumLast; ++i) bank[i] = static_cast<u8>(i);
    bank[UpdateMachine::kTokenByte] = 0xA4;
    path = folder.path() + "/image.hdr";
  }
  TempDir folder;
  UpdateMachine machine;
  std::string path;
};

TEST_F(Staging, HandsTheImageOverAndSetsThePendingToken) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{4064}, size_t{4065}, size_t{300000}}) {
    std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    machine.device.cmos[UpdateMachine::kTokenIndexPort][UpdateMachine::kTokenByte] = 0xA4;
    // Old contents make the empty image meaningful: without them, staged would already be empty
    // and length 0 would pass with nothing sent.
    machine.staged.assign(3, 0xEE);
    ASSERT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), 0) << length;
    EXPECT_EQ(machine.staged, image) << length;
    EXPECT_EQ(machine.token_byte(), 0xA5) << "AND mask keeps the other bits, OR value adds bit 0";
    // The stored checksum has to match the bank as it stands after the token changed.
    EXPECT_EQ(machine.checksum_byte(), machine.expected_checksum());
  }
  EXPECT_EQ(SMBIOSUpdateBIOSImgEnabled(), TRUE);
}

TEST_F(Staging, ImageBuffersAreWipedBeforeTheyAreFreed) {
  std::vector<u8> image = image_bytes(9000);
  write_bytes(path, image);
  {
    // A recorder per scope keeps the blocks of one call out of the checks for the next.
    ktr::testkit::WipedBlocks wiped;
    ASSERT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), 0);
    // The request buffer is 48 bytes of header plus the 9000-byte image, 9048 in all.
    EXPECT_TRUE(wiped.saw(48 + 9000));
    EXPECT_EQ(wiped.unwiped(), 0u);
  }
  {
    ktr::testkit::WipedBlocks wiped;
    machine.writeStatus = 9;
    ASSERT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1);
    EXPECT_TRUE(wiped.saw(48 + 9000)) << "on the failing path too";
    EXPECT_EQ(wiped.unwiped(), 0u);
  }
  ktr::testkit::WipedBlocks wiped;
  machine.resident = image;
  ASSERT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 0);
  EXPECT_EQ(wiped.sizes(), (std::vector<u32>{48 + 9000, 48 + 9000})) << "the file's and the read-back";
  EXPECT_EQ(wiped.unwiped(), 0u);
}

TEST_F(Staging, RefusedImageLeavesTheTokenAlone) {
  write_bytes(path, image_bytes(100));
  machine.writeStatus = 9;
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1);
  EXPECT_EQ(machine.token_byte(), 0xA4);
  // Not even a read of the token takes place before the image is accepted.
  EXPECT_EQ(machine.device.cmos_requests(), 0u);
}

TEST_F(Staging, RequestFunctionRefusingTheImageFails) {
  write_bytes(path, image_bytes(100));
  // Here 0 is the request function's own result and means refusal, unlike the update calls, where
  // 0 is success.
  machine.device.other = [](u32, u8*, u32, u32) -> s32 { return 0; };
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1);
  EXPECT_EQ(machine.token_byte(), 0xA4);
}

TEST_F(Staging, PendingTokenThatCannotBeSetIsAFailure) {
  write_bytes(path, image_bytes(100));
  // The first CMOS request (the token's read) fails, then its write.
  for (u32 failing : {1u, 2u}) {
    machine.device.fail_cmos_at = failing;
    // The image has already been handed over when the token fails, yet the call as a whole reports
    // -1.
    EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), -1) << failing;
    EXPECT_EQ(machine.token_byte(), 0xA4);
    machine.device.fail_cmos_at = 0;
  }
}

TEST_F(Staging, WithoutTableOrTokenNothingIsSent) {
  write_bytes(path, image_bytes(10));
  {
    UpdateMachine other;
    other.smbios = false;
    // Installing a second machine puts it in place of the fixture's, so the writes are counted on
    // other.
    other.install();
    EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), 7);
    EXPECT_EQ(other.writes, 0u);
  }
  UpdateMachine other;
  other.pendingToken = false;
  other.install();
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path.c_str()), 7);
  EXPECT_EQ(other.writes, 0u);
}

TEST_F(Staging, MissingFileFails) {
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg((folder.path() + "/none").c_str()), -1);
  // A null path fails like a file that does not exist, before anything is written.
  EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(nullptr), -1);
  EXPECT_EQ(machine.writes, 0u);
}

TEST_F(Staging, ExhaustedMemoryFailsWithoutSending) {
  write_bytes(path, image_bytes(5000));
  s32 status = 0;
  // The sweep repeats the call with allocation k failing and ends with a run in which none fails;
  // status carries the result out of the lambda.
  u32 needed = ktr::test::sweep_allocation_failures([&] { status = SMBIOSPrepUpdateBIOSImg(path.c_str()); },
                                                    [&](u32 k) {
                                                      // The token lookup reads a failure as a missing token.
                                                      EXPECT_TRUE(status == -1 || status == 7) << k;
                                                      // This holds for each k only while staging makes its
                                                      // allocations before it sends the image. An
                                                      // allocation added after the send would break it.
                                                      EXPECT_EQ(machine.writes, 0u) << k;
                                                      EXPECT_EQ(machine.token_byte(), 0xA4) << k;
                                                    });
  // Guards against a sweep that met no allocation and so tested nothing.
  EXPECT_GT(needed, 0u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(machine.token_byte(), 0xA5) << "the run without a failure stages";
}

TEST(BiosUpdateCancel, ResetsTheImageAndSetsTheCancelledToken) {
  UpdateMachine machine;
  machine.install();
  machine.device.cmos[UpdateMachine::kTokenIndexPort][UpdateMachine::kTokenByte] = 0x51;
  // Something must be staged for the reset to be visible.
  machine.staged = {1, 2, 3};
  EXPECT_EQ(SMBIOSCancelUpdateBIOSImg(), 0);
  EXPECT_TRUE(machine.staged.empty());
  EXPECT_EQ(machine.resets, 1u);
  // 0x51 becomes 0x53: cancelling sets bit 1 and keeps the other bits, bit 0 included.
  EXPECT_EQ(machine.token_byte(), 0x53);
  EXPECT_EQ(machine.checksum_byte(), machine.expected_checksum());
}

// The cases follow the order of the steps: without a table nothing is reset, a failed reset leaves
// CMOS untouched, and a missing cancelled token is noticed after the reset is done.
TEST(BiosUpdateCancel, Failures) {
  {
    UpdateMachine machine;
    machine.smbios = false;
    machine.install();
    EXPECT_EQ(SMBIOSCancelUpdateBIOSImg(), 7);
    EXPECT_EQ(machine.resets, 0u);
  }
  {
    UpdateMachine machine;
    machine.install();
    machine.resetStatus = 7;
    // The transport's 7 comes back as -1, which keeps it apart from the 7 for a missing table or
    // token.
    EXPECT_EQ(SMBIOSCancelUpdateBIOSImg(), -1);
    EXPECT_EQ(machine.device.cmos_requests(), 0u);
  }
  {
    UpdateMachine machine;
    machine.cancelledToken = false;
    machine.install();
    EXPECT_EQ(SMBIOSCancelUpdateBIOSImg(), 7);
    EXPECT_EQ(machine.resets, 1u) << "the reset goes first";
  }
  // Once the image is reset, a token that cannot be set is not reported.
  UpdateMachine machine;
  machine.install();
  machine.device.fail_cmos_at = 1;
  EXPECT_EQ(SMBIOSCancelUpdateBIOSImg(), 0);
}

// Takes over Staging's machine and path; resident is the image that the file is compared with.
struct Verify : Staging {};

TEST_F(Verify, IdenticalAndOneByteDifferent) {
  // Length 0 is missing because length - 1 would wrap around; the empty file has its own test.
  for (size_t length : {size_t{1}, size_t{4064}, size_t{4065}, size_t{300000}}) {
    std::vector<u8> image = image_bytes(length);
    write_bytes(path, image);
    machine.resident = image;
    EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 0) << length;
    // First, middle and last byte; at length 1 these are the same byte.
    for (size_t at : {size_t{0}, length / 2, length - 1}) {
      std::vector<u8> changed = image;
      changed[at] ^= 0x01;
      write_bytes(path, changed);
      EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 9) << length << " at " << at;
    }
  }
}

TEST_F(Verify, EmptyFileIsIdentical) {
  write_bytes(path, {});
  // The file's length decides how much is compared, so ten resident bytes do not count as a
  // difference.
  machine.resident = image_bytes(10);
  EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 0);
}

TEST_F(Verify, Failures) {
  write_bytes(path, image_bytes(64));
  machine.resident = image_bytes(64);
  machine.readStatus = 15;
  EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), -1);
  // Restored so that the next -1 comes from the missing file and not from the read.
  machine.readStatus = 0;
  EXPECT_EQ(SMBIOSVerifyResidentBIOSImg((folder.path() + "/none").c_str()), -1);
  s32 status = 0;
  u32 needed = ktr::test::sweep_allocation_failures([&] { status = SMBIOSVerifyResidentBIOSImg(path.c_str()); },
                                                    [&](u32 k) { EXPECT_EQ(status, -1) << k; });
  // The two allocations are the file's buffer and the read-back buffer; a further one in the
  // verify path would change this count.
  EXPECT_EQ(needed, 2u);
  EXPECT_EQ(status, 0);
  UpdateMachine other;
  other.smbios = false;
  other.install();
  EXPECT_EQ(SMBIOSVerifyResidentBIOSImg(path.c_str()), 7);
  EXPECT_EQ(other.reads, 0u);
}

TEST(FileSize, SizeAndPositionKept) {
  TempDir folder;
  std::string path = folder.path() + "/sized";
  write_bytes(path, image_bytes(12345));
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Starting at 100 shows two things: the size is the whole 12345 and not the 12245 left to read,
  // and the position is put back.
  ASSERT_EQ(std::fseek(stream, 100, SEEK_SET), 0);
  EXPECT_EQ(SMGetFileSize(stream), 12345);
  EXPECT_EQ(std::ftell(stream), 100);
  std::fclose(stream);
  EXPECT_EQ(SMGetFileSize(nullptr), -1);
}

TEST(FileSize, UnseekableStreamFails) {
  int fds[2];
  // A pipe cannot seek, so there is no size to find.
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* stream = fdopen(fds[0], "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(SMGetFileSize(stream), -1);
  // fdopen gave fds[0] to the stream, so this closes it too, and just the write end is left to
  // close by hand.
  std::fclose(stream);
  close(fds[1]);
}

}  // namespace
