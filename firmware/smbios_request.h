// General requests (code 0x40046c07) as the firmware layer sends them: a
// 48-byte header with the sub-function and its parameters, then the data.
#pragma once

#include <ktrbas/types.h>

#include <cstring>

#include "device/request_layout.h"
#include "support/heap_block.h"

namespace ktr::fw {

// Sub-functions of the general request used by the firmware layer.
namespace sub {
constexpr u32 kPhysicalMemoryRead = 0;
constexpr u32 kApmCommand = 2;
constexpr u32 kPciIrqTableRead = 10;
constexpr u32 kPciFindDevice = 11;
constexpr u32 kPciFindClassCode = 12;
constexpr u32 kPciConfigRead = 13;
constexpr u32 kPciConfigWrite = 14;
constexpr u32 kFunction15 = 15;
constexpr u32 kPciVpdRead = 16;
constexpr u32 kHostSysInfo = 20;
constexpr u32 kSmbiosTableInfo = 21;
constexpr u32 kSmbiosTableRead = 22;
constexpr u32 kMpTableInfo = 23;
constexpr u32 kMpTableRead = 24;
constexpr u32 kRciTableRead = 26;
constexpr u32 kRciTableWrite = 27;
constexpr u32 kRciTableInfo = 28;
constexpr u32 kPortWriteRead = 31;
constexpr u32 kPhysicalMemoryRead32 = 32;
}  // namespace sub

constexpr u32 kHeaderSize = request::kHeaderSize;

// A request of a fixed size on the stack, cleared.
template <u32 Size>
struct StackRequest {
  static_assert(Size >= kHeaderSize);
  u8 bytes[Size] = {};

  u8* data() { return bytes + kHeaderSize; }
  u32 parameter(u32 offset) const { return request::load32(bytes, offset); }
  void set_parameter(u32 offset, u32 value) { request::store32(bytes, offset, value); }
  s32 send(u32 subFunction, u32 inSize = Size, u32 outSize = Size);
};

// A heap request of the header plus dataLength bytes, cleared; false from
// allocate() when the heap is exhausted or the size does not fit 32 bits.
class HeapRequest {
 public:
  bool allocate(u64 dataLength);
  // allocate() as a command status: 0, 2 when the request would not fit 32
  // bits, allocationStatus when the heap is exhausted.
  s32 allocate_for_command(u64 dataLength, s32 allocationStatus);
  u8* bytes() const { return block_.get(); }
  u8* data() const { return block_.get() + kHeaderSize; }
  u32 size() const { return size_; }
  void set_parameter(u32 offset, u32 value) { request::store32(block_.get(), offset, value); }
  u32 parameter(u32 offset) const { return request::load32(block_.get(), offset); }
  s32 send(u32 subFunction, u32 inSize, u32 outSize);
  // Hands the block over (to be freed with SMFreeMem).
  u8* release() {
    size_ = 0;
    return block_.release();
  }

 private:
  HeapBlock<u8> block_;
  u32 size_ = 0;
};

// Sets the three parameters of a table or memory read: address, count and
// element size.
inline void set_read_window(u8* header, u32 address, u32 count, u32 elementSize) {
  request::store32(header, request::kParameter1, address);
  request::store32(header, request::kParameter2, count);
  request::store32(header, request::kParameter3, elementSize);
}

}  // namespace ktr::fw

#include <ktrbas/firmware/smbios.h>

template <u32 Size>
s32 ktr::fw::StackRequest<Size>::send(u32 subFunction, u32 inSize, u32 outSize) {
  return SMBIOSVCmd(subFunction, bytes, inSize, outSize);
}
