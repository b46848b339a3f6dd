/*
 * Builds calling-interface buffers for tests and collects the sizes of wiped blocks through an
 * observer. The list of sizes is shared by the process and cleared when a WipeWatch starts, so
 * watches should not overlap.
 */
#include "testkit/smi_calling_interface.h"

#include "device/wiped_block.h"

namespace ktr::testkit {

CallIntfMessage::CallIntfMessage(u16 cls, u16 select, std::vector<BufferArgument> arguments, u16 port, u8 code)
    : count(static_cast<u32>(arguments.size())) {
  size_t data = 0;
  for (const auto& argument : arguments) data += argument.bytes.size();
  // Arguments of 4 and 10 bytes give 61 + 24 = 85 fixed bytes and 99 in all, with data at offsets
  // 85 and 89, counted from the buffer's start.
  bytes.assign(arguments.empty() ? 73 : fixed() + data, 0);
  std::memcpy(bytes.data() + 20, &port, 2);
  bytes[22] = code;
  std::memcpy(bytes.data() + 24, &cls, 2);
  std::memcpy(bytes.data() + 26, &select, 2);
  // One byte holds the count, so it can express at most 255 arguments.
  bytes[60] = static_cast<u8>(count);
  u32 offset = fixed();
  for (u32 i = 0; i < count; ++i) {
    set32(61 + 12 * i, arguments[i].reg);
    set32(61 + 12 * i + 4, static_cast<u32>(arguments[i].bytes.size()));
    set32(61 + 12 * i + 8, offset);
    std::memcpy(bytes.data() + offset, arguments[i].bytes.data(), arguments[i].bytes.size());
    offset += static_cast<u32>(arguments[i].bytes.size());
  }
}

std::vector<u8> CallIntfMessage::argument(u32 i) const {
  u32 offset = data_offset(i);
  u32 length = get32(61 + 12 * i + 4);
  return std::vector<u8>(bytes.begin() + offset, bytes.begin() + offset + length);
}

std::mutex WipeWatch::mutex_;
std::vector<u32> WipeWatch::freed_;

WipeWatch::WipeWatch() {
  std::lock_guard lock(mutex_);
  freed_.clear();
  ktr::test::set_wiped_free_observer(observe);
}

WipeWatch::~WipeWatch() { ktr::test::set_wiped_free_observer(nullptr); }

void WipeWatch::observe(const u8*, u32 size) {
  // The lock lets blocks be freed on other threads while a test reads the list.
  std::lock_guard lock(mutex_);
  freed_.push_back(size);
}

std::vector<u32> WipeWatch::freed() const {
  std::lock_guard lock(mutex_);
  return freed_;
}

bool WipeWatch::saw(u32 size) const {
  std::lock_guard lock(mutex_);
  for (u32 freed : freed_) {
    if (freed == size) return true;
  }
  return false;
}

}  // namespace ktr::testkit
