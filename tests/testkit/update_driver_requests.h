// Firmware-update requests for tests: general requests straight to the
// Linux back end, and image packets built the way the firmware expects them.
#pragma once

#include <ktrbas/types.h>

#include <cstring>
#include <vector>

namespace ktr::testkit {

// An image whose byte i is (i * 31 + seed) & 0xFF.
std::vector<u8> test_image(u32 length, u8 seed = 7);

// A general request of sub-function with data after the 48-byte header.
struct UpdateRequest {
  UpdateRequest(u32 subFunction, const std::vector<u8>& data = {}, u32 room = 0);
  std::vector<u8> bytes;
  s32 status() const {
    s32 value;
    std::memcpy(&value, bytes.data() + 12, 4);
    return value;
  }
  // Sends it to the back end with both sizes the buffer's (or as given).
  s32 send(u32 inSize, u32 outSize);
  s32 send() { return send(static_cast<u32>(bytes.size()), static_cast<u32>(bytes.size())); }
};

// The packets of a transfer of image: the header packet and 4 KiB data
// packets, each sealed, with sequence number sequence.
std::vector<std::vector<u8>> image_packets(const std::vector<u8>& image, u32 sequence = 1001);
// A carrier of sub-function 52 around one packet (4140 bytes).
std::vector<u8> packet_carrier(const std::vector<u8>& packet);
// Sends a carrier to the back end: the result; the status in *status.
s32 send_carrier(std::vector<u8>& carrier, s32* status, u32 inSize = 0);

}  // namespace ktr::testkit
