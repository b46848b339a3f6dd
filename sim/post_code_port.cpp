/*
 * Hooks a device onto port kPort that counts reads, answering each with all ones, and appends the
 * low byte of each written value to a mutex-guarded list.
 */
#include "sim/post_code_port.h"

namespace ktr::sim {

std::shared_ptr<PostCodePort> PostCodePort::install(PortSpace& ports) {
  auto port = std::make_shared<PostCodePort>();
  ports.attach(kPort, 1, port);
  return port;
}

std::vector<uint8_t> PostCodePort::codes() const {
  std::lock_guard lock(mutex_);
  return codes_;
}

uint32_t PostCodePort::read_port(uint16_t, unsigned width) {
  ++reads_;
  return floating_value(width);
}

void PostCodePort::write_port(uint16_t, unsigned, uint32_t value) {
  std::lock_guard lock(mutex_);
  codes_.push_back(static_cast<uint8_t>(value));
}

}  // namespace ktr::sim
