// The image packet of the packetized BIOS image exchange.
#pragma once

#include <ktrbas/types.h>

namespace ktr::image_packet {

constexpr u32 kSize = 4096;
constexpr u32 kHeaderSize = 32;
constexpr u32 kPayloadSize = kSize - kHeaderSize;  // 4064
constexpr u32 kSignature = 0x4b505224;             // "$RPK"
constexpr u16 kSizeInKiB = 4;

// Packet header fields.
constexpr u32 kSignatureField = 0;
constexpr u32 kSizeField = 4;
constexpr u32 kFixedTwoField = 8;
constexpr u32 kSequenceField = 12;
constexpr u32 kIndexField = 16;
constexpr u32 kCountField = 18;
constexpr u32 kFixedOneField = 20;
constexpr u32 kChecksumField = 30;

// Packets of a transfer of an image of length bytes, the header packet included.
u32 packet_count(u32 imageLength);
// Sets the checksum field so that the packet's 16-bit word sum is 0.
void seal(u8* packet);

}  // namespace ktr::image_packet
