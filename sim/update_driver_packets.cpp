/*
 * Walks the packets in order and collects each mismatch as a text naming the packet, so one bad
 * field does not hide the others.
 */
#include "sim/update_driver_packets.h"

#include <cstring>

#include "sim/calling_interface_le_bytes.h"

namespace ktr::sim {

namespace {

using le::load16;
using le::load32;

constexpr uint32_t kSignature = 0x4b505224;
constexpr size_t kHeaderSize = 32;

}  // namespace

PacketCheck check_packets(const std::vector<uint8_t>& bytes, size_t packet_size) {
  PacketCheck check;
  auto problem = [&](size_t index, const char* what) {
    check.problems.push_back("packet " + std::to_string(index) + ": " + what);
  };
  // Without whole packets no header can be located, so the check ends here with a count of 0.
  if (packet_size < kHeaderSize || bytes.size() % packet_size != 0 || bytes.empty()) {
    check.problems.push_back("not a whole number of packets of " + std::to_string(packet_size) + " bytes: " +
                             std::to_string(bytes.size()));
    return check;
  }
  size_t packets = bytes.size() / packet_size;
  check.count = static_cast<uint16_t>(packets);
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* packet = bytes.data() + i * packet_size;
    if (load32(packet, 0) != kSignature) problem(i, "signature");
    // The field counts units of 1024 bytes: 4 stands for packets of 4096.
    if (size_t{load16(packet, 4)} * 1024 != packet_size) problem(i, "packet size field");
    if (load16(packet, 8) != 2 || packet[20] != 1) problem(i, "fixed fields");
    uint32_t sequence = load32(packet, 12);
    // The first packet sets the number that the rest must repeat.
    if (i == 0) check.sequence = sequence;
    if (sequence != check.sequence) problem(i, "sequence number");
    if (load16(packet, 16) != i) problem(i, "index");
    if (load16(packet, 18) != packets) problem(i, "count");
    uint16_t sum = 0;
    // The sum wraps at 65536, so words 0x0001 and 0xFFFF add up to 0.
    for (size_t offset = 0; offset + 1 < packet_size; offset += 2) sum = static_cast<uint16_t>(sum + load16(packet, offset));
    if (sum != 0) problem(i, "checksum");
    // Packet 0 is the header packet and adds no payload; packets with problems still add theirs.
    if (i > 0) check.payload.insert(check.payload.end(), packet + kHeaderSize, packet + packet_size);
  }
  return check;
}

}  // namespace ktr::sim
