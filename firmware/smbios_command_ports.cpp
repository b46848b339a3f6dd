// Command 86: a range of indexed port reads, one port write-then-read
// request per index.
#include "firmware/smbios_command_block.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {
namespace {

namespace rq = request;

constexpr u32 kIndexValues = 28;
// The value and mode bytes directly follow the 16-bit index at 28 and 29, so widening the index
// store would overwrite them.
constexpr u32 kReadValue = 30;
constexpr u32 kMode = 31;

}  // namespace

s32 command_port_range(CommandBlock& block) {
  u16 writePort = block.load16(8);
  u16 readPort = block.load16(10);
  // Both bounds are widened to 32 bits: with last at 65535 a 16-bit index would wrap to 0 and the
  // loop would never end.
  u32 first = block.load16(12);
  u32 last = block.load16(14);
  u8 mode = block.load8(16);
  u8* output = block.pointer(17);
  // An empty range succeeds before the output pointer is looked at.
  if (first > last) return 0;
  if (output == nullptr) return KTR_INVALID_PARAMETER;
  for (u32 index = first; index <= last; ++index) {
    StackRequest<kHeaderSize> request;
    request.set_parameter(rq::kParameter1, writePort);
    request.set_parameter(rq::kParameter2, readPort);
    rq::store16(request.bytes, kIndexValues, static_cast<u16>(index));
    request.bytes[kMode] = mode;
    // Values read for earlier indexes are already in the output when a later one fails.
    if (request.send(sub::kPortWriteRead) != 0) return KTR_RANGE_ACCESS_FAILED;
    *output++ = request.bytes[kReadValue];
  }
  return 0;
}

}  // namespace ktr::fw
