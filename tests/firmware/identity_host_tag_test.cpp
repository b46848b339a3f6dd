// HostTagControl in the legacy CMOS layout and the token layout, with the
// SMBIOS strings as the fallback of the token layout.
#include <ktrbas/firmware/identity.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_table.h"

namespace {

namespace rq = ktr::request;
using ktr::testkit::FirmwareDevice;
using ktr::testkit::SmbiosTableBuilder;

// Runs HostTagControl against simulated CMOS banks and an SMBIOS table. IdentityMachine::install
// turns the chosen tokens, strings and IDs into device records, the test fills CMOS bytes where it
// needs them, and a Buffer then goes through an operation: 0 reads the service tag, 1 writes it, 2
// reads the asset tag, 3 writes it, and 4 expands a tag in the buffer alone. The checks cover the
// status, the text, the checksum byte and NUL behind it, and the guard bytes. The last test reads
// the cached system identity instead.
constexpr u16 kTokenIndexPort = 0x72;
// Both ends of the checksum range are included. The sum itself is kept at 0x80, just outside the
// range, so it never counts itself.
constexpr u8 kChecksumFirst = 0x30;
constexpr u8 kChecksumLast = 0x7F;
constexpr u8 kChecksumOffset = 0x80;

// The byte sum modulo 256 that follows a tag in the buffer. For "7000000" it is 0x37 + 6 * 0x30 =
// 0x157, kept as 0x57.
u8 sum(const std::string& text) {
  u8 total = 0;
  for (char c : text) total = static_cast<u8>(total + static_cast<u8>(c));
  return total;
}

// One field in the CMOS bank: its ID, first offset and length in bytes. A service tag has length
// 8, seven characters and their checksum, so index 0x40 covers 0x40 to 0x47.
struct Token {
  u16 id;
  u8 index;
  u8 length;
};

// The machine's identity places: system ID, two-byte ID, tokens, strings.
struct IdentityMachine {
  u8 systemId = 0x80;
  u16 twoByteId = 0;
  std::vector<Token> tokens;
  // An empty optional leaves the string out of the table, which is how the tests force the
  // fallback to the next source.
  std::optional<std::string> systemSerial;  // type 1
  std::optional<std::string> enclosureSerial;
  std::optional<std::string> enclosureAsset;  // type 3
  std::optional<std::string> boardAsset;      // type 2
  // When false, the table is still built but the SMBIOS record is blanked.
  bool table = true;

  // The table is set first, then the record and the ID bytes are changed, and cache_records() runs
  // last so that the cached copies include those changes.
  void install(FirmwareDevice& device) const {
    SmbiosTableBuilder builder;
    builder.add(0, 0, {1, 2, 0, 0xF0}, {"Maker", "A01"});
    // The index port and the data port, 0x72 and 0x73, are stored low byte first, ahead of the
    // checksum range and the checksum's offset. The token entries follow.
    std::vector<u8> tokenArea = {static_cast<u8>(kTokenIndexPort), 0, kTokenIndexPort + 1, 0, 1, kChecksumFirst,
                                 kChecksumLast, kChecksumOffset};
    for (const Token& t : tokens) {
      // Each token takes five bytes, with the ID low byte first and the length stored less one:
      // {0xC003, 0x40, 8} becomes 03 C0 40 00 07. A length of 0 would wrap to 255.
      tokenArea.insert(tokenArea.end(), {static_cast<u8>(t.id), static_cast<u8>(t.id >> 8), t.index, 0,
                                         static_cast<u8>(t.length - 1)});
    }
    // The entry with ID 0xFFFF closes the list and is there even when the machine has no tokens.
    tokenArea.insert(tokenArea.end(), {0xFF, 0xFF, 0, 0, 0});
    builder.add(212, 0xD400, tokenArea);
    // The numbers in the braces are 1-based string numbers, so the serial is the fourth string.
    if (systemSerial) builder.add(1, 0x100, {1, 2, 3, 4}, {"Maker", "Model", "1.0", *systemSerial});
    // The serial number field is 0, meaning no string, and the asset tag is string 4.
    if (boardAsset) builder.add(2, 0x200, {1, 2, 3, 0, 4}, {"Maker", "Board", "A00", *boardAsset});
    if (enclosureSerial || enclosureAsset) {
      // One structure carries both enclosure strings. A missing one gets string number 0, and its
      // "-" only keeps the place, so that the asset tag stays string 3.
      builder.add(3, 0x300, {1, 0x17, 0, static_cast<u8>(enclosureSerial ? 2 : 0), static_cast<u8>(enclosureAsset ? 3 : 0)},
                  {"Maker", enclosureSerial.value_or("-"), enclosureAsset.value_or("-")});
    }
    builder.add(127, 0x7F00, {});
    device.set_smbios_table(0xF1000, builder.bytes(), builder.count(), builder.largest());
    // With the first byte of the record cleared, the operations report status 7, as
    // MissingTableOrToken expects.
    if (!table) device.smbios_record[0] = 0;
    device.host_sys_info[0] = systemId;
    // Stored low byte first at offset 2 of the system information.
    rq::store16(device.host_sys_info.data(), 2, twoByteId);
    device.cache_records();
  }
};

struct Buffer {
  // 80 bytes leave 14 guard bytes behind the caller's 66.
  std::vector<u8> bytes = std::vector<u8>(80, 0xEE);
  u8* data() { return bytes.data(); }
  std::string text(size_t n) const { return std::string(bytes.begin(), bytes.begin() + n); }
  // Nothing beyond the 66 bytes the caller provides was written.
  bool guard_intact() const {
    return std::all_of(bytes.begin() + HOST_TAG_BUFFER_SIZE, bytes.end(), [](u8 b) { return b == 0xEE; });
  }
};

TEST(HostTagLegacy, ServiceAndAssetTagsAtTheirFixedOffsets) {
  FirmwareDevice device;
  IdentityMachine machine;
  machine.systemId = 0x6C;
  machine.install(device);
  auto& bank = device.cmos[0x78];
  // The high bit on the first character marks the compressed form, and zero codes expand to '0'.
  // The first five bytes, 0xB7 and four zeros, add up to 0xB7, which is why bank[6] gets that same
  // value as the checksum.
  const u8 stored[6] = {'7' | 0x80, 0, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) bank[1 + i] = stored[i];
  bank[6] = static_cast<u8>('7' | 0x80);
  // The asset tag fills offsets 7 to 71. The running letters make a shifted read visible: byte 64
  // is 'a' + 12, an 'm'.
  for (int i = 0; i < 65; ++i) bank[7 + i] = static_cast<u8>('a' + i % 26);

  Buffer tag;
  ASSERT_EQ(HostTagControl(0, tag.data()), 0);
  EXPECT_EQ(tag.text(7), "7000000");
  // The checksum is computed anew over the seven expanded characters; it is not the stored 0xB7.
  EXPECT_EQ(tag.bytes[7], sum("7000000"));
  EXPECT_EQ(tag.bytes[8], 0);

  Buffer asset;
  ASSERT_EQ(HostTagControl(2, asset.data()), 0);
  EXPECT_EQ(asset.bytes[0], 'a');
  EXPECT_EQ(asset.bytes[64], 'a' + 64 % 26);
  EXPECT_EQ(asset.bytes[65], 0);
  EXPECT_TRUE(asset.guard_intact());

  // Clearing the log leaves only the accesses of the write to be counted, one for each of the six
  // stored bytes.
  device.cmos_log.clear();
  Buffer write;
  for (int i = 0; i < 6; ++i) write.bytes[i] = static_cast<u8>(0x41 + i);
  ASSERT_EQ(HostTagControl(1, write.data()), 0);
  EXPECT_EQ(device.cmos_log.size(), 6u);  // no checksum in this layout
  EXPECT_EQ(bank[6], 0x46);
  ASSERT_EQ(HostTagControl(3, asset.data()), 0);
  // The last of the 65 asset bytes lands at 7 + 64 = 71.
  EXPECT_EQ(bank[71], asset.bytes[64]);
}

TEST(HostTagLegacy, AFailedCmosAccessEndsTheOperation) {
  FirmwareDevice device;
  IdentityMachine machine;
  machine.systemId = 0x65;
  machine.install(device);
  // The third access fails, and the log ends with the two before it, so the write does not go on
  // with the remaining bytes.
  device.fail_cmos_at = 3;
  Buffer write;
  EXPECT_EQ(HostTagControl(1, write.data()), -1);
  EXPECT_EQ(device.cmos_log.size(), 2u);
  device.fail_cmos_at = 2;
  Buffer read;
  EXPECT_EQ(HostTagControl(0, read.data()), -1);
}

TEST(HostTagTokens, ServiceTagFromTheToken) {
  FirmwareDevice device;
  IdentityMachine machine;
  machine.tokens = {{0xC003, 0x40, 8}};
  // This serial has seven characters and would be usable, so reading it instead of the token would
  // show in the result.
  machine.systemSerial = "IGNORED";
  machine.install(device);
  const std::string text = "7ABCDEF";
  for (size_t i = 0; i < 7; ++i) device.cmos[kTokenIndexPort][0x40 + i] = static_cast<u8>(text[i]);
  device.cmos[kTokenIndexPort][0x47] = sum(text);
  Buffer tag;
  ASSERT_EQ(HostTagControl(0, tag.data()), 0);
  EXPECT_EQ(tag.text(7), text);
  EXPECT_EQ(tag.bytes[7], sum(text));
  EXPECT_EQ(tag.bytes[8], 0);
  // Flipping one bit of the stored checksum gives status 9. The usable serial is not taken as a
  // fallback for a damaged token.
  device.cmos[kTokenIndexPort][0x47] ^= 1;
  EXPECT_EQ(HostTagControl(0, tag.data()), 9);
}

TEST(HostTagTokens, ServiceTagFromTheSmbiosStrings) {
  struct Case {
    const char* what;
    u8 systemId;
    u16 twoByteId;
    std::optional<std::string> systemSerial;
    std::optional<std::string> enclosureSerial;
    s32 status;
    std::string tag;  // the characters before the checksum byte
  };
  // The first seven characters of the system serial count, and a shorter one gives 15. The
  // enclosure serial steps in only when there is no system serial, and not at all on the two-byte
  // ID rows. On 0xED and 0xCA the text ends at the first space instead, so "ABCDE FG" gives a
  // valid five-character tag.
  const Case cases[] = {
      {"system serial", 0x80, 0, "SVC1234", std::nullopt, 0, "SVC1234"},
      {"first seven characters", 0x80, 0, "SVC1234XYZ", std::nullopt, 0, "SVC1234"},
      {"enclosure serial when the system has none", 0x80, 0, std::nullopt, "ENC7777", 0, "ENC7777"},
      {"short serial", 0x80, 0, "ABC", std::nullopt, 15, ""},
      {"none", 0x80, 0, std::nullopt, std::nullopt, -1, ""},
      {"two-byte ID, short serial", 0xFE, 0x0518, "ABC", "ENC7777", 15, ""},
      {"two-byte ID without a system serial", 0xFE, 0x0518, std::nullopt, "ENC7777", -1, ""},
      {"cut at the first space", 0xED, 0, "ABCDEFG 123", std::nullopt, 0, "ABCDEFG"},
      {"cut at a space at 5", 0xCA, 0, "ABCDE FG", std::nullopt, 0, "ABCDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareDevice device;
    IdentityMachine machine;
    machine.systemId = c.systemId;
    machine.twoByteId = c.twoByteId;
    machine.systemSerial = c.systemSerial;
    machine.enclosureSerial = c.enclosureSerial;
    machine.tokens = {{0xC003, 0x40, 8}};
    // Only the rows with a two-byte ID keep the token, and their expected status still follows the
    // system serial.
    if (c.twoByteId == 0) machine.tokens.clear();
    machine.install(device);
    Buffer tag;
    EXPECT_EQ(HostTagControl(0, tag.data()), c.status);
    if (c.status == 0) {
      EXPECT_EQ(tag.text(c.tag.size()), c.tag);
      // The checksum moves with the text: index 7 for a full tag, index 5 for "ABCDE".
      EXPECT_EQ(tag.bytes[c.tag.size()], sum(c.tag));
      EXPECT_EQ(tag.bytes[c.tag.size() + 1], 0);
    }
    EXPECT_TRUE(tag.guard_intact());
  }
}

TEST(HostTagTokens, ASerialWithoutASpaceIsCutToTheCallersBuffer) {
  // The second serial has its space at index 65, just beyond what the buffer can keep, so it is
  // cut by length like the first.
  for (const std::string& serial : {std::string(100, 'S'), std::string(65, 'S') + " TAIL", std::string(30, 'S')}) {
    FirmwareDevice device;
    IdentityMachine machine;
    machine.systemId = 0xE0;
    machine.systemSerial = serial;
    machine.install(device);
    Buffer tag;
    ASSERT_EQ(HostTagControl(0, tag.data()), 0);
    size_t kept = std::min<size_t>(serial.size(), 65);
    EXPECT_EQ(tag.text(kept), serial.substr(0, kept));
    // The NUL comes right after the text, without the checksum byte that the tags cut at a space
    // have. At most 65 characters are kept so that it still fits.
    EXPECT_EQ(tag.bytes[kept], 0);
    EXPECT_TRUE(tag.guard_intact());
  }
}

TEST(HostTagTokens, AssetTag) {
  struct Case {
    const char* what;
    std::optional<std::string> enclosure;
    std::optional<std::string> board;
    s32 status;
    std::string tag;
  };
  const std::string longText(100, 'L');
  // The enclosure's tag comes first, and one made only of spaces counts as missing. The limit of
  // 64 leaves room for the checksum and the NUL: 64 + 1 + 1 = 66.
  const Case cases[] = {
      {"enclosure", "OWNER-1", "BOARD-1", 0, "OWNER-1"},
      {"enclosure all spaces", "   ", "BOARD-1", 0, "BOARD-1"},
      {"board only", std::nullopt, "BOARD-1", 0, "BOARD-1"},
      {"at most 64 characters", longText, std::nullopt, 0, longText.substr(0, 64)},
      {"none", "   ", std::nullopt, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareDevice device;
    IdentityMachine machine;
    machine.enclosureAsset = c.enclosure;
    machine.boardAsset = c.board;
    machine.install(device);
    Buffer tag;
    EXPECT_EQ(HostTagControl(2, tag.data()), c.status);
    if (c.status == 0) {
      EXPECT_EQ(tag.text(c.tag.size()), c.tag);
      EXPECT_EQ(tag.bytes[c.tag.size()], sum(c.tag));
      EXPECT_EQ(tag.bytes[c.tag.size() + 1], 0);
    }
    EXPECT_TRUE(tag.guard_intact());
  }
}

TEST(HostTagTokens, AssetTagTokenAndWritesWithTheChecksum) {
  FirmwareDevice device;
  IdentityMachine machine;
  // The fields are adjacent: the asset tag covers 0x30 to 0x70 and the service tag 0x71 to 0x78.
  // Both lie in the checksum range.
  machine.tokens = {{0xC000, 0x30, 65}, {0xC003, 0x71, 8}};
  machine.install(device);
  auto& bank = device.cmos[kTokenIndexPort];
  for (int i = 0; i < 65; ++i) bank[0x30 + i] = static_cast<u8>('A' + i % 20);
  Buffer asset;
  ASSERT_EQ(HostTagControl(2, asset.data()), 0);
  EXPECT_EQ(asset.bytes[64], 'A' + 64 % 20);
  EXPECT_EQ(asset.bytes[65], 0);

  Buffer tag;
  const std::string text = "NEWTAG1";
  for (size_t i = 0; i < 7; ++i) tag.bytes[i] = static_cast<u8>(text[i]);
  // The caller supplies the tag's checksum as the eighth byte, and the write stores it with the
  // text.
  tag.bytes[7] = sum(text);
  ASSERT_EQ(HostTagControl(1, tag.data()), 0);
  EXPECT_EQ(bank[0x71], 'N');
  EXPECT_EQ(bank[0x78], sum(text));
  // The write must also refresh the area's checksum, which covers the asset tag and the unused
  // offsets as well as the new service tag.
  u8 expected = 0;
  for (u32 i = kChecksumFirst; i <= kChecksumLast; ++i) expected = static_cast<u8>(expected + bank[i]);
  EXPECT_EQ(bank[kChecksumOffset], expected);
  ASSERT_EQ(HostTagControl(3, asset.data()), 0);
}

TEST(HostTagTokens, MissingTableOrToken) {
  FirmwareDevice device;
  IdentityMachine machine;
  machine.table = false;
  machine.install(device);
  Buffer buffer;
  for (u32 op : {0u, 1u, 2u, 3u}) EXPECT_EQ(HostTagControl(op, buffer.data()), 7) << op;
  // The table is back but lists no tokens. A write has no string to fall back on, so it fails with
  // -1.
  IdentityMachine tokenless;
  tokenless.install(device);
  EXPECT_EQ(HostTagControl(1, buffer.data()), -1);
  EXPECT_EQ(HostTagControl(3, buffer.data()), -1);
  // An operation number outside the known ones gives 1.
  EXPECT_EQ(HostTagControl(5, buffer.data()), 1);
  EXPECT_EQ(HostTagControl(0, nullptr), -1);
}

TEST(HostTagTokens, ATokenLongerThanTheCallersBufferIsNotUsed) {
  FirmwareDevice device;
  IdentityMachine machine;
  // 200 bytes would overrun the 66-byte buffer, so the read goes on to the board string, while the
  // write fails.
  machine.tokens = {{0xC000, 0x10, 200}};
  machine.boardAsset = "BOARD-1";
  machine.install(device);
  Buffer asset;
  ASSERT_EQ(HostTagControl(2, asset.data()), 0);
  EXPECT_EQ(asset.text(7), "BOARD-1");
  EXPECT_TRUE(asset.guard_intact());
  EXPECT_EQ(HostTagControl(3, asset.data()), -1);
}

TEST(HostTagDecode, OperationFourExpandsTheBuffer) {
  // No machine is installed, since operation 4 works on the buffer alone.
  FirmwareDevice device;
  Buffer tag;
  const u8 stored[6] = {'7' | 0x80, 0, 0, 0, 0, static_cast<u8>('7' | 0x80)};
  std::copy(stored, stored + 6, tag.bytes.begin());
  ASSERT_EQ(HostTagControl(4, tag.data()), 0);
  EXPECT_EQ(tag.text(7), "7000000");
}

TEST(HostInfo, CachedSystemIdentity) {
  FirmwareDevice device;
  // Byte 0 is the system ID, bytes 2 and 3 hold the two-byte ID low byte first (18 05 is 0x0518),
  // and the family code starts at byte 4.
  device.host_sys_info = {0xFE, 0x01, 0x18, 0x05, 7, 0, 0, 0, 0};
  // The cached copy is wiped, so the values below can only come from the call that follows.
  std::memset(pMHCDG->hostSysInfo, 0, 9);
  ASSERT_EQ(SMBIOSGetHostSysInfo(), 0);
  u8 id = 0;
  u16 twoByte = 0;
  u32 family = 0;
  EXPECT_EQ(HostInfoEx(&id, &twoByte, &family), TRUE);
  EXPECT_EQ(id, 0xFE);
  EXPECT_EQ(twoByte, 0x0518);
  EXPECT_EQ(family, 7u);
  EXPECT_EQ(HostInfoEx(nullptr, &twoByte, &family), FALSE);
  device.refuse_at = 1;
  EXPECT_EQ(SMBIOSGetHostSysInfo(), -1);
}

}  // namespace
