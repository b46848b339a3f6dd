#include "testkit/devio_pci.h"

#include <algorithm>

namespace ktr::testkit {

// Both are sized once and filled in place: growing a vector by insert makes
// GCC 12 see a copy from the old, smaller block and warn about it.
std::vector<u8> vpd_large_resource(u8 tag, const std::string& data) {
  std::vector<u8> bytes(3 + data.size());
  bytes[0] = tag;
  bytes[1] = static_cast<u8>(data.size());
  bytes[2] = static_cast<u8>(data.size() >> 8);
  std::copy(data.begin(), data.end(), bytes.begin() + 3);
  return bytes;
}

std::vector<u8> concat(std::initializer_list<std::vector<u8>> parts) {
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<u8> all(total);
  auto at = all.begin();
  for (const auto& part : parts) at = std::copy(part.begin(), part.end(), at);
  return all;
}

}  // namespace ktr::testkit
