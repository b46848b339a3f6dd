// Packetized BIOS image writes and read-backs through the lower request function.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include "device/image_packets.h"
#include "testkit/devframe_dispatcher.h"

namespace {

using ktr::testkit::DispatcherFixture;
using ktr::testkit::LowerCall;
using ktr::testkit::RequestBuffer;

// The firmware's update structure (type 222) as the fake structure lookup
// returns it.
struct UpdateStructure {
  // Static, as get is handed over as a plain function pointer.
  static inline std::vector<u8> bytes;
  static inline s32 status;
  static inline u8 askedType;
  // Size works in both directions: on entry it is the room in the buffer, on success the length of
  // the structure. A buffer that is too small gives 2 and leaves both alone.
  static s32 get(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16) {
    askedType = type;
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(instance, 0);
    if (status != 0) return status;
    if (*size < bytes.size()) return 2;
    std::memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<u16>(bytes.size());
    return 0;
  }
};

// Copies the bytes because a packet starts 44 bytes into a request and its fields need not be
// aligned. The result is little-endian only on a little-endian host.
u32 le32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}
u16 le16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}

class DispatcherImagePackets : public DispatcherFixture {
 protected:
  // Sets up a machine that supports packets: SMBIOS present, a largest structure size, and a type
  // 222 structure of 16 bytes with bit 0 set in byte 15. Tests take away one of these conditions
  // at a time.
  void SetUp() override {
    DispatcherFixture::SetUp();
    u8* info = pUHCDG->smbiosTableInfo;
    info[0] = 1;    // SMBIOS present
    info[14] = 32;  // largest structure
    UpdateStructure::bytes.assign(16, 0);
    UpdateStructure::bytes[0] = 222;
    UpdateStructure::bytes[1] = 16;
    UpdateStructure::bytes[15] = 0x01;
    UpdateStructure::status = 0;
    backends.smbios_get_struct = UpdateStructure::get;
  }
  // Writes an image of length bytes (byte i is i * 7): the command status.
  s32 write_image(u32 length, s32 preset = 0x55) {
    RequestBuffer buf(48 + length);
    // A value the dispatcher has no reason to produce. If it comes back, the transfer ended
    // without writing a status.
    buf.set32(12, static_cast<u32>(preset));
    // The factor 7 makes misplaced chunks visible. Image byte 0 is 0, but byte 4064, the first of
    // the second chunk, is 28448 mod 256 = 32.
    for (u32 i = 0; i < length; ++i) buf.bytes[48 + i] = static_cast<u8>(i * 7);
    // The result is TRUE even when the transfer fails; only the status tells.
    EXPECT_EQ(general(buf, 1), TRUE);
    return buf.status();
  }
  // Picks out the packet requests, leaving the reset aside. The pointers lead into calls and are
  // valid only until it is cleared or grows.
  static std::vector<const LowerCall*> packets() {
    std::vector<const LowerCall*> sent;
    for (const auto& call : calls) {
      if (call.function == 52) sent.push_back(&call);
    }
    return sent;
  }
  // The packet follows the 44-byte request header, which is why a carrier has 44 + 4096 = 4140
  // bytes.
  static const u8* packet_of(const LowerCall* call) { return call->in.data() + 44; }
};

// A transfer is one header packet plus one data packet for each started 4064 bytes. 4065 bytes
// take 1 + 2 = 3 packets, the last with a single byte; 3 * 4064 + 10 bytes take 1 + 4 = 5.
TEST_F(DispatcherImagePackets, PacketCountsAndPayloads) {
  struct Case {
    u32 length;
    u32 packets;
    u32 lastChunk;
  } cases[] = {{0, 1, 0}, {1, 2, 1}, {4064, 2, 4064}, {4065, 3, 1}, {3 * 4064 + 10, 5, 10}};
  for (const auto& c : cases) {
    calls.clear();
    EXPECT_EQ(write_image(c.length), 0) << c.length;
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, 3u) << "the update image is reset first";
    EXPECT_EQ(calls[0].inSize, 44u);
    auto sent = packets();
    ASSERT_EQ(sent.size(), c.packets) << c.length;
    u32 sequence = le32(packet_of(sent[0]) + 12);
    for (u32 index = 0; index < sent.size(); ++index) {
      const u8* packet = packet_of(sent[index]);
      EXPECT_EQ(sent[index]->inSize, 4140u);
      // Only the request header is declared as output, although the packet lies right behind it.
      EXPECT_EQ(sent[index]->outSize, 44u);
      EXPECT_EQ(le32(packet), 0x4b505224u);
      EXPECT_EQ(std::memcmp(packet, "$RPK", 4), 0);
      EXPECT_EQ(le16(packet + 4), 4);
      EXPECT_EQ(le16(packet + 8), 2);
      EXPECT_EQ(packet[20], 1);
      EXPECT_EQ(le32(packet + 12), sequence) << "one sequence number per transfer";
      EXPECT_EQ(le16(packet + 16), index);
      // The total includes the header packet, so the highest index is one less than this number.
      EXPECT_EQ(le16(packet + 18), c.packets);
      // The 16-bit sum over the whole packet, its own checksum included, comes to 0.
      EXPECT_EQ(CheckSum16(packet, 4096), 0) << c.length << " packet " << index;
      if (index == 0) {
        for (u32 i = 32; i < 4096; ++i) ASSERT_EQ(packet[i], 0) << "no payload in the header packet";
      } else {
        u32 chunk = index + 1 == sent.size() ? c.lastChunk : 4064;
        for (u32 i = 0; i < chunk; ++i) {
          // Packet 0 carries no image bytes, hence index - 1. Packet 2 starts with image byte
          // 4064.
          ASSERT_EQ(packet[32 + i], static_cast<u8>(((index - 1) * 4064 + i) * 7)) << index << " " << i;
        }
        // After a short last chunk the rest of the payload stays as it was.
        if (index >= 2 && chunk < 4064) {
          // The carrier is reused without clearing. For 4065 bytes, packet 2 has one new byte and
          // then still the bytes of packet 1. The first data packet has no such predecessor, so
          // the check starts at index 2.
          EXPECT_EQ(0, std::memcmp(packet + 32 + chunk, packet_of(sent[index - 1]) + 32 + chunk, 4064 - chunk));
        }
      }
    }
  }
}

TEST_F(DispatcherImagePackets, SuccessiveTransfersCountTheirSequenceNumber) {
  write_image(10);
  // Read out as a number before calls is cleared, since the packet pointers end with it.
  u32 first = le32(packet_of(packets()[0]) + 12);
  calls.clear();
  write_image(10);
  EXPECT_EQ(le32(packet_of(packets()[0]) + 12), first + 1);
  // A lower bound only, because the counter lives on in the process and earlier transfers may have
  // moved it.
  EXPECT_GE(first, 1001u) << "numbers start at 1001";
}

TEST_F(DispatcherImagePackets, FailuresOfTheTransfer) {
  // The reset is answered with a non-zero status: nothing is sent and the
  // caller's status stays.
  answer.fill = [](u32 function, u8* out, u32) {
    // Offset 12 is the low byte of the command status.
    if (function == 3) out[12] = 5;
  };
  EXPECT_EQ(write_image(100, 0x55), 0x55);
  EXPECT_TRUE(packets().empty());

  // The second data packet fails.
  calls.clear();
  // Static so that the lambda can count without a capture. It is initialised only once, hence the
  // separate assignment below.
  static int sentPackets;
  sentPackets = 0;
  answer.fill = [](u32 function, u8* out, u32) {
    // The third packet is the second data packet, as the header packet counts too. The image needs
    // four, so the last one is not sent.
    if (function == 52 && ++sentPackets == 3) out[12] = 9;
  };
  EXPECT_EQ(write_image(3 * 4064), -1);
  EXPECT_EQ(packets().size(), 3u) << "the transfer ends at the failing packet";

  // A data packet refused with status 0.
  calls.clear();
  answer.fill = nullptr;
  sentPackets = 0;
  answer.result = FALSE;
  EXPECT_EQ(write_image(10), -1);
  EXPECT_EQ(packets().size(), 1u) << "the refused header packet ends it while image bytes remain";
  calls.clear();
  // With no image bytes left to send, the status of 0 in the carrier decides, not the FALSE from
  // the lower function.
  EXPECT_EQ(write_image(0), 0) << "an empty image survives a refused header packet";
  answer.result = TRUE;

  // Without a device handle nothing is sent.
  calls.clear();
  s32 saved = pMHCDG->deviceHandle;
  pMHCDG->deviceHandle = -1;
  // The preset comes back, as after a failed reset: the write gives up before it touches the
  // status.
  EXPECT_EQ(write_image(10, 0x66), 0x66);
  EXPECT_TRUE(calls.empty());
  pMHCDG->deviceHandle = saved;

  // No memory for the carrier.
  calls.clear();
  ktr::test::fail_nth_allocation(2);  // after the structure buffer
  s32 status = write_image(10);
  // Switches the failure off again before the checks run; the status was saved for them.
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(packets().empty());
}

TEST_F(DispatcherImagePackets, EachPacketNeedsItsOwnAnswer) {
  // The lower function answers the reset and the header packet, then leaves
  // the status alone: a data packet must not pass on the header's answer.
  answer.keep = true;
  answer.fill = [](u32 function, u8* out, u32) {
    // The carrier is input and output at once: its packet index lies past the 44 bytes.
    if (function == 3 || (function == 52 && le16(out + 44 + 16) == 0)) std::memset(out + 12, 0, 4);
  };
  // Had the 0 of the header packet's answer stayed in the carrier, the unanswered data packet
  // would pass for a success.
  EXPECT_EQ(write_image(100), -1);
  EXPECT_EQ(packets().size(), 2u);
}

TEST_F(DispatcherImagePackets, WithoutPacketSupportTheImageIsForwarded) {
  struct Case {
    const char* name;
    // Undoes one of the conditions that SetUp established. A length byte of 15, for example, means
    // that the flag in byte 15 is no longer part of the structure.
    std::function<void()> change;
  } cases[] = {
      {"SMBIOS absent", [] { pUHCDG->smbiosTableInfo[0] = 0; }},
      {"flag clear", [] { UpdateStructure::bytes[15] = 0x02; }},
      {"structure too short", [] { UpdateStructure::bytes[1] = 15; }},
      {"short structure reply", [] { UpdateStructure::bytes.resize(15); }},
      {"no such structure", [] { UpdateStructure::status = 256; }},
      {"no largest size", [] { pUHCDG->smbiosTableInfo[14] = 0; }},
  };
  for (const auto& c : cases) {
    // Run again for each row, because the change of the previous row would otherwise remain in the
    // structure or the table record.
    SetUp();
    c.change();
    for (u32 subFunction : {1u, 4u}) {
      calls.clear();
      RequestBuffer buf(48 + 20);
      EXPECT_EQ(general(buf, subFunction), TRUE) << c.name;
      ASSERT_EQ(calls.size(), 1u) << c.name;
      EXPECT_EQ(calls[0].function, subFunction) << c.name;
      // The whole request goes on, 48 + 20 bytes, not the 44-byte header used for packets.
      EXPECT_EQ(calls[0].inSize, 68u);
    }
    TearDown();
  }
  // The loop ends with TearDown, so the fixture has to be set up once more for the request below
  // and for the framework's own TearDown.
  SetUp();
  RequestBuffer buf(48);
  general(buf, 1);
  EXPECT_EQ(UpdateStructure::askedType, 222);
}

TEST_F(DispatcherImagePackets, ReadBackGathersThePayloads) {
  answer.fill = [](u32 function, u8* out, u32 outSize) {
    if (function != 4) return;
    u32 packets = (outSize - 48) / 4096;
    for (u32 p = 0; p < packets; ++p) {
      // The 32 bytes at the start of each packet get a value of their own; 0xEE in the caller's
      // image would mean that a packet header was copied along.
      std::memset(out + 48 + p * 4096, 0xEE, 32);
      std::memset(out + 48 + p * 4096 + 32, static_cast<int>(0x10 + p), 4064);
    }
  };
  RequestBuffer buf(48 + 5000);
  EXPECT_EQ(general(buf, 4), TRUE);
  EXPECT_EQ(buf.status(), 0);
  EXPECT_EQ(returned, 48u) << "the bytes returned do not grow";
  ASSERT_EQ(calls.size(), 1u);
  // Only the header goes down as input; the room for the packets is needed for the output alone.
  EXPECT_EQ(calls[0].inSize, 44u);
  EXPECT_EQ(calls[0].outSize, 48u + 3 * 4096) << "ceil(5000 / 4064) + 1 packets";
  // 0x11 belongs to packet 1. Packet 0, filled with 0x10, is the header packet and is skipped.
  EXPECT_EQ(buf.bytes[48], 0x11);
  EXPECT_EQ(buf.bytes[48 + 4063], 0x11);
  // The second data packet starts here and supplies the remaining 5000 - 4064 = 936 bytes.
  EXPECT_EQ(buf.bytes[48 + 4064], 0x12);
  EXPECT_EQ(buf.bytes[48 + 4999], 0x12);

  struct Case {
    s32 status;
    s32 result;
  } failures[] = {{3, TRUE}, {0, FALSE}};
  // An answered failure and a refused call with status 0 end alike, in -1.
  for (const auto& f : failures) {
    calls.clear();
    answer.status = f.status;
    answer.result = f.result;
    RequestBuffer failing(48 + 100);
    EXPECT_EQ(general(failing, 4), TRUE);
    EXPECT_EQ(failing.status(), -1);
    EXPECT_EQ(failing.bytes[48], 0) << "nothing copied";
  }
  answer = {};
  s32 saved = pMHCDG->deviceHandle;
  pMHCDG->deviceHandle = -1;
  RequestBuffer noDevice(48 + 100);
  EXPECT_EQ(general(noDevice, 4), TRUE);
  // A read without a device reports 9, whereas a write leaves the caller's status as it was.
  EXPECT_EQ(noDevice.status(), 9);
  pMHCDG->deviceHandle = saved;
}

}  // namespace

namespace {

// The firmware's own type 222 structure asks for packets: the library's
// structure lookup decides, with no stand-in back end.
class DispatcherImagePacketsOnFirmware : public DispatcherFixture {
 public:
  void SetUp() override {
    // Byte 15 of the structure (byte 11 of its formatted area) carries the flag.
    ktr::sim::Bytes formatted(12, 0);
    // The formatted area follows the 4-byte structure header, so index 11 here is byte 15 of the
    // structure, and 12 + 4 gives the 16 bytes needed to include it.
    formatted[11] = 0x01;
    sim.firmware.smbios(ktr::sim::SmbiosTable()
                            .add(ktr::sim::bios_information("Quon", "A07"))
                            .add(ktr::sim::structure(222, 0x0DE0, formatted))
                            .end_of_table());
    DispatcherFixture::SetUp();
    ktr::test::set_dispatcher_backends(nullptr);
  }
};

TEST_F(DispatcherImagePacketsOnFirmware, ImageWriteTravelsInPackets) {
  RequestBuffer buf(48 + 5000, 0x3C);
  buf.set32(12, 0x55);
  EXPECT_EQ(general(buf, 1), TRUE);
  EXPECT_EQ(buf.status(), 0);
  ASSERT_EQ(calls.size(), 4u) << "reset, header packet, two data packets";
  EXPECT_EQ(calls[0].function, 3u);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].function, 52u);
  // The count in the packet is 3, since the reset is a request of its own and not a packet.
  EXPECT_EQ(le16(calls[1].in.data() + 44 + 18), 3);
}

}  // namespace
