// Commands 40 to 46, 50, 51 and 87: the PCI interrupt routing table, device
// searches, configuration space reads and writes, and vital product data.
#include <algorithm>

#include "firmware/smbios_command_block.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {
namespace {

namespace rq = request;

constexpr u32 kMinimumIrqTableLength = 48;
constexpr u64 kConfigHeaderLength = 64;

// The configuration access a command names: register offset, length and the
// function's address.
struct ConfigAccess {
  u32 offset;
  u32 length;
  u8 bus;
  u8 device;
  u8 function;
  u8* buffer;
};

ConfigAccess config_access(CommandBlock& block) {
  return {block.load32(8), block.load32(12), block.load8(16), block.load8(17), block.load8(18), block.pointer(20)};
}

// The limits of the bounded variants: 43 and 44 stay inside the 64-byte
// header, 87 reads at most 64 bytes; 50 and 51 have none.
bool within_limits(u32 command, const ConfigAccess& access) {
  switch (command) {
    case SMBIOS_CMD_PCI_CONFIG_READ:
    case SMBIOS_CMD_PCI_CONFIG_WRITE:
      return access.length >= 1 && u64{access.offset} + access.length <= kConfigHeaderLength;
    case SMBIOS_CMD_PCI_CONFIG_READ_64: return access.length >= 1 && access.length <= kConfigHeaderLength;
    default: return true;
  }
}

void set_config_address(u8* header, const ConfigAccess& access) {
  rq::store32(header, rq::kParameter1, access.offset);
  rq::store32(header, rq::kParameter2, access.length);
  header[rq::kParameter3] = access.bus;
  header[rq::kParameter3 + 1] = access.device;
  header[rq::kParameter3 + 2] = access.function;
}

// Checks the command's limits and makes the request with the access's
// address and room for its bytes: 0, 2 or 19.
s32 prepare_config_request(u32 command, const ConfigAccess& access, HeapRequest& request) {
  if (!within_limits(command, access) || access.buffer == nullptr) return KTR_INVALID_PARAMETER;
  if (s32 status = request.allocate_for_command(access.length, KTR_NO_REQUEST_BUFFER); status != 0) return status;
  set_config_address(request.bytes(), access);
  return 0;
}

}  // namespace

s32 command_pci_irq_table(CommandBlock& block) {
  u32 length = block.load32(8);
  u8* output = block.pointer(12);
  if (length < kMinimumIrqTableLength || output == nullptr) return KTR_INVALID_PARAMETER;
  HeapRequest request;
  if (s32 status = request.allocate_for_command(length, KTR_NO_REQUEST_BUFFER); status != 0) return status;
  s32 status = request.send(sub::kPciIrqTableRead, kHeaderSize, request.size());
  if (status == 0) std::memcpy(output, request.data(), length);
  return status;
}

s32 command_pci_find(CommandBlock& block) {
  constexpr u32 kSearchBytes = 12;  // block bytes 8 to 19 travel as header bytes 20 to 31
  StackRequest<kHeaderSize> request;
  std::memcpy(request.bytes + rq::kParameter1, block.at(8), kSearchBytes);
  u32 subFunction = block.command() == SMBIOS_CMD_PCI_FIND_DEVICE ? sub::kPciFindDevice : sub::kPciFindClassCode;
  s32 status = request.send(subFunction);
  if (status == 0) std::memcpy(block.at(8), request.bytes + rq::kParameter1, kSearchBytes);
  return status;
}

s32 command_pci_config_read(CommandBlock& block) {
  ConfigAccess access = config_access(block);
  HeapRequest request;
  if (s32 status = prepare_config_request(block.command(), access, request); status != 0) return status;
  s32 status = request.send(sub::kPciConfigRead, kHeaderSize, request.size());
  if (status == 0) std::memcpy(access.buffer, request.data(), access.length);
  return status;
}

s32 command_pci_config_write(CommandBlock& block) {
  ConfigAccess access = config_access(block);
  HeapRequest request;
  if (s32 status = prepare_config_request(block.command(), access, request); status != 0) return status;
  std::memcpy(request.data(), access.buffer, access.length);
  return request.send(sub::kPciConfigWrite, request.size(), kHeaderSize);
}

s32 command_subfunction_15(CommandBlock& block) {
  StackRequest<kHeaderSize> request;
  request.set_parameter(rq::kParameter1, block.load32(8));
  request.bytes[rq::kParameter2] = block.load8(12);
  s32 status = request.send(sub::kFunction15);
  if (status == 0) {
    block.store32(8, request.parameter(rq::kParameter1));
    block.store8(12, request.bytes[rq::kParameter2]);
  }
  return status;
}

s32 command_pci_vpd(CommandBlock& block) {
  u32 capacity = block.load32(12);
  u8* output = block.pointer(16);
  if (capacity == 0 || output == nullptr) return KTR_INVALID_PARAMETER;
  HeapRequest request;
  if (s32 status = request.allocate_for_command(capacity, KTR_NO_REQUEST_BUFFER); status != 0) return status;
  u8* header = request.bytes();
  header[rq::kParameter1] = block.load8(8);
  header[rq::kParameter1 + 1] = block.load8(9);
  header[rq::kParameter1 + 2] = block.load8(10);
  header[rq::kParameter1 + 3] = 0;
  request.set_parameter(rq::kParameter2, capacity);
  s32 status = request.send(sub::kPciVpdRead, kHeaderSize, request.size());
  if (status == 0) {
    u32 length = request.parameter(rq::kParameter2);
    block.store32(12, length);
    // A reply that claims more than the room it had is cut to the room.
    std::memcpy(output, request.data(), std::min(length, capacity));
  }
  return status;
}

}  // namespace ktr::fw
