/*
 * Routes port accesses to handlers, cuts values to the access width and logs them. Lookup uses
 * only the starting port, so a two-byte read at 0x70 calls the handler of 0x70 alone. Handlers are
 * held by shared_ptr: read and write copy the pointer under the lock and call it after release, so
 * a handler detached or replaced meanwhile stays alive until its call returns.
 */
#include "sim/port_space.h"

namespace ktr::sim {

// Width 4 is separate because shifting a 32-bit value by 32 is undefined; width 2 gives 0xFFFF.
uint32_t floating_value(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

void PortSpace::on_read(uint16_t port, ReadHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[port].read = std::make_shared<const ReadHandler>(std::move(handler));
}

void PortSpace::on_write(uint16_t port, WriteHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[port].write = std::make_shared<const WriteHandler>(std::move(handler));
}

void PortSpace::attach(uint16_t first, unsigned count, const std::shared_ptr<PortDevice>& device) {
  auto reader = std::make_shared<const ReadHandler>(
      [device](uint16_t port, unsigned width) { return device->read_port(port, width); });
  auto writer = std::make_shared<const WriteHandler>(
      [device](uint16_t port, unsigned width, uint32_t value) { device->write_port(port, width, value); });
  std::lock_guard lock(mutex_);
  // Stops at the last port rather than wrapping: first 0xFFFE with count 4 attaches two ports.
  for (unsigned i = 0; i < count && first + i <= 0xFFFF; ++i) {
    // Replaces both handlers, unlike on_read and on_write.
    handlers_[static_cast<uint16_t>(first + i)] = Handlers{reader, writer};
  }
}

void PortSpace::set_value(uint16_t port, uint32_t value) {
  // A byte read of 0x1234 gives 0x34.
  on_read(port, [value](uint16_t, unsigned width) { return value & floating_value(width); });
}

void PortSpace::detach(uint16_t port) {
  std::lock_guard lock(mutex_);
  handlers_.erase(port);
}

uint32_t PortSpace::read(uint16_t port, unsigned width, PortPath path) {
  std::shared_ptr<const ReadHandler> handler;
  {
    std::lock_guard lock(mutex_);
    auto found = handlers_.find(port);
    if (found != handlers_.end()) handler = found->second.read;
  }
  uint32_t value = handler ? (*handler)(port, width) & floating_value(width) : floating_value(width);
  record({port, width, PortDirection::read, value, path});
  return value;
}

void PortSpace::write(uint16_t port, unsigned width, uint32_t value, PortPath path) {
  std::shared_ptr<const WriteHandler> handler;
  {
    std::lock_guard lock(mutex_);
    auto found = handlers_.find(port);
    if (found != handlers_.end()) handler = found->second.write;
  }
  value &= floating_value(width);
  // Logged before the handler runs, so port accesses the handler makes follow the write that
  // caused them; in read they come first.
  record({port, width, PortDirection::write, value, path});
  if (handler) (*handler)(port, width, value);
}

void PortSpace::record(const PortAccess& access) {
  std::lock_guard lock(mutex_);
  if (logging_) log_.push_back(access);
}

std::vector<PortAccess> PortSpace::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<PortAccess> PortSpace::log_of(uint16_t port) const {
  std::lock_guard lock(mutex_);
  std::vector<PortAccess> of;
  for (const PortAccess& access : log_) {
    if (access.port == port) of.push_back(access);
  }
  return of;
}

void PortSpace::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void PortSpace::set_logging(bool on) {
  std::lock_guard lock(mutex_);
  logging_ = on;
}

}  // namespace ktr::sim
