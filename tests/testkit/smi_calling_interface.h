// Calling-interface buffers for tests, and a watch on the blocks that held
// SMI data or image bytes when they were freed.
#pragma once

#include <ktrbas/types.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace ktr::testkit {

struct BufferArgument {
  u32 reg;
  std::vector<u8> bytes;
};

// A calling-interface buffer: port, code, class, select and argument
// registers, and the buffer arguments laid out one after another after the
// descriptors. Without arguments it is 73 bytes.
struct CallIntfMessage {
  CallIntfMessage(u16 cls, u16 select, std::vector<BufferArgument> arguments = {}, u16 port = 0xB2, u8 code = 0xDA);

  u32 size() const { return static_cast<u32>(bytes.size()); }
  u8* data() { return bytes.data(); }
  u32 fixed() const { return 61 + 12 * count; }
  u32 get32(size_t offset) const {
    u32 value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  }
  void set32(size_t offset, u32 value) { std::memcpy(bytes.data() + offset, &value, 4); }
  s32 status() const { return static_cast<s32>(get32(12)); }
  // Register word k of the command (0 to 3 argument, 4 to 7 result registers).
  u32 reg(u32 k) const { return get32(28 + 4 * k); }
  void set_reg(u32 k, u32 value) { set32(28 + 4 * k, value); }
  // The data of buffer argument i as they stand in the buffer.
  std::vector<u8> argument(u32 i) const;
  u32 data_offset(u32 i) const { return get32(61 + 12 * i + 8); }

  u32 count;
  std::vector<u8> bytes;
};

// Records every wiped block the library frees while it lives.
class WipeWatch {
 public:
  WipeWatch();
  ~WipeWatch();
  WipeWatch(const WipeWatch&) = delete;
  WipeWatch& operator=(const WipeWatch&) = delete;

  // Sizes of the blocks wiped and freed, in order.
  std::vector<u32> freed() const;
  // Whether a block of that size went through the wipe before being freed.
  bool saw(u32 size) const;

 private:
  static void observe(const u8* block, u32 size);
  static std::mutex mutex_;
  static std::vector<u32> freed_;
};

}  // namespace ktr::testkit
