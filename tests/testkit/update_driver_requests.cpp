/*
 * Builds request buffers by writing fields at fixed byte offsets and sends them to the back end,
 * with one buffer serving as both input and output. An image is split by image_packets(), each
 * packet is wrapped by packet_carrier(), and send_carrier() submits it and extracts the status.
 */
#include "testkit/update_driver_requests.h"

#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>

namespace ktr::testkit {

namespace {

void put32(u8* bytes, size_t offset, u32 value) { std::memcpy(bytes + offset, &value, 4); }
void put16(u8* bytes, size_t offset, u16 value) { std::memcpy(bytes + offset, &value, 2); }

// Makes the packet's 16-bit words add up to 0 modulo 65536. The sum field is cleared first so an
// old value does not count; a sum of 0x1234 stores 0xEDCC. The packet's size must be even.
void seal(std::vector<u8>& packet) {
  put16(packet.data(), 30, 0);
  u16 sum = 0;
  for (size_t i = 0; i < packet.size(); i += 2) {
    u16 word;
    std::memcpy(&word, packet.data() + i, 2);
    sum = static_cast<u16>(sum + word);
  }
  put16(packet.data(), 30, static_cast<u16>(0u - sum));
}

}  // namespace

std::vector<u8> test_image(u32 length, u8 seed) {
  std::vector<u8> image(length);
  for (u32 i = 0; i < length; ++i) image[i] = static_cast<u8>(i * 31 + seed);
  return image;
}

UpdateRequest::UpdateRequest(u32 subFunction, const std::vector<u8>& data, u32 room)
    : bytes(48 + data.size() + room, 0) {
  // This is the word status() reads, so it stays 0x55 until a reply overwrites it.
  put32(bytes.data(), 12, 0x55);
  put32(bytes.data(), 16, subFunction);
  if (!data.empty()) std::memcpy(bytes.data() + 48, data.data(), data.size());
}

s32 UpdateRequest::send(u32 inSize, u32 outSize) {
  u32 returned = 0;
  return UMLXDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, bytes.data(), inSize, bytes.data(), outSize, &returned,
                             nullptr);
}

std::vector<std::vector<u8>> image_packets(const std::vector<u8>& image, u32 sequence) {
  // Data packets rounded up, plus the header packet: 4064 bytes give 2, 4065 give 3, and an empty
  // image gives 1.
  u32 count = static_cast<u32>((image.size() + 4063) / 4064 + 1);
  std::vector<std::vector<u8>> packets;
  for (u32 index = 0; index < count; ++index) {
    std::vector<u8> packet(4096, 0);
    put32(packet.data(), 0, 0x4b505224);
    put16(packet.data(), 4, 4);
    put16(packet.data(), 8, 2);
    put32(packet.data(), 12, sequence);
    put16(packet.data(), 16, static_cast<u16>(index));
    put16(packet.data(), 18, static_cast<u16>(count));
    packet[20] = 1;
    if (index > 0) {
      // Packet 0 carries no image bytes, hence index - 1. For 5000 bytes, packet 1 takes 4064 from
      // offset 0 and packet 2 the last 936, its tail staying zero.
      size_t from = (index - 1) * 4064;
      size_t chunk = std::min<size_t>(4064, image.size() - from);
      std::memcpy(packet.data() + 32, image.data() + from, chunk);
    }
    // Sealing comes last because a later change to the packet would break its sum.
    seal(packet);
    packets.push_back(std::move(packet));
  }
  return packets;
}

std::vector<u8> packet_carrier(const std::vector<u8>& packet) {
  std::vector<u8> carrier(44 + packet.size(), 0);
  // The status starts as -1, which send_carrier() returns if the back end writes none.
  put32(carrier.data(), 12, static_cast<u32>(-1));
  put32(carrier.data(), 16, 52);
  std::memcpy(carrier.data() + 44, packet.data(), packet.size());
  return carrier;
}

s32 send_carrier(std::vector<u8>& carrier, s32* status, u32 inSize) {
  u32 returned = 0;
  // Zero selects the whole carrier, so an input size of zero cannot be sent this way.
  if (inSize == 0) inSize = static_cast<u32>(carrier.size());
  s32 result = UMLXDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, carrier.data(), inSize, carrier.data(), 44, &returned,
                                   nullptr);
  // Copied whatever the result, so *status is set even when the call fails.
  std::memcpy(status, carrier.data() + 12, 4);
  return result;
}

}  // namespace ktr::testkit
