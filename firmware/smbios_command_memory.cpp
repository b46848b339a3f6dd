// Commands 0 and 85: physical memory read through the request path.
#include "firmware/smbios_command_block.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {

s32 read_window_command(u32 subFunction, u32 address, u32 count, u32 elementSize, u8* output, s32 allocationStatus) {
  // The product is taken in 64 bits so that the allocation sees the true length: 0x10000 elements
  // of 0x10000 bytes would come to 0 in 32 bits.
  u64 length = u64{count} * elementSize;
  if (output == nullptr) return KTR_INVALID_PARAMETER;
  HeapRequest request;
  if (s32 status = request.allocate_for_command(length, allocationStatus); status != 0) return status;
  set_read_window(request.bytes(), address, count, elementSize);
  s32 status = request.send(subFunction, kHeaderSize, request.size());
  if (status == 0) std::memcpy(output, request.data(), static_cast<size_t>(length));
  return status;
}

// The block holds the address at 8, the count at 12, the element size at 16 and the output
// buffer's address at 20.
s32 command_physical_memory_read(CommandBlock& block) {
  u32 subFunction = block.command() == SMBIOS_CMD_PHYS_MEM_READ ? sub::kPhysicalMemoryRead : sub::kPhysicalMemoryRead32;
  return read_window_command(subFunction, block.load32(8), block.load32(12), block.load32(16), block.pointer(20),
                             KTR_NO_REQUEST_BUFFER);
}

}  // namespace ktr::fw
