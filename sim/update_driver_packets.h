// The image packets of a packetized BIOS update as the firmware-update
// driver checks them: "$RPK" signature, the packet size, the fixed fields,
// one sequence number, index and count in order, and a 16-bit word sum of 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ktr::sim {

struct PacketCheck {
  std::vector<std::string> problems;  // empty when every packet is sound
  std::vector<uint8_t> payload;       // the data packets' payloads, in order
  uint16_t count = 0;                 // packets seen, the header packet included
  uint32_t sequence = 0;
};

// Checks a run of packets of packet_size bytes each, laid end to end.
PacketCheck check_packets(const std::vector<uint8_t>& bytes, size_t packet_size);

}  // namespace ktr::sim
