/*
 * Builds VPD byte strings for tests by encoding resources and joining them in the order given.
 */
#include "testkit/devio_pci.h"

namespace ktr::testkit {

std::vector<u8> vpd_large_resource(u8 tag, const std::string& data) {
  // The length goes low byte first: 300 bytes of data give 0x2C, 0x01.
  std::vector<u8> bytes{tag, static_cast<u8>(data.size()), static_cast<u8>(data.size() >> 8)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

std::vector<u8> concat(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace ktr::testkit
