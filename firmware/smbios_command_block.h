// The command block as the command handlers see it: little-endian fields at
// block offsets, and 32-bit caller addresses turned into pointers.
#pragma once

#include <ktrbas/firmware/smbios_cmd.h>

#include <cstdint>
#include <cstring>

#include "device/request_layout.h"

namespace ktr::fw {

class CommandBlock {
 public:
  explicit CommandBlock(SMBIOSCmdBlock* block) : bytes_(reinterpret_cast<u8*>(block)) {}

  u32 command() const { return load32(0); }
  u8 load8(u32 offset) const { return bytes_[offset]; }
  u16 load16(u32 offset) const { return request::load16(bytes_, offset); }
  u32 load32(u32 offset) const { return request::load32(bytes_, offset); }
  void store8(u32 offset, u8 value) { bytes_[offset] = value; }
  void store16(u32 offset, u16 value) { request::store16(bytes_, offset, value); }
  void store32(u32 offset, u32 value) { request::store32(bytes_, offset, value); }
  u8* at(u32 offset) { return bytes_ + offset; }
  // The caller's buffer whose address stands at offset; nullptr for 0.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the block carries 32-bit caller addresses
  u8* pointer(u32 offset) const { return reinterpret_cast<u8*>(static_cast<uintptr_t>(load32(offset))); }

 private:
  u8* bytes_;
};

// A command handler: the status of the command.
using CommandHandler = s32 (*)(CommandBlock& block);

s32 command_physical_memory_read(CommandBlock& block);
s32 command_table_info(CommandBlock& block);
s32 command_struct_by_type(CommandBlock& block);
s32 command_struct_by_handle(CommandBlock& block);
s32 command_enum_all(CommandBlock& block);
s32 command_struct_by_ctx(CommandBlock& block);
s32 command_enum_type(CommandBlock& block);
s32 command_cmos_range(CommandBlock& block);
s32 command_bios_update(CommandBlock& block);
s32 command_cpu_bitmap(CommandBlock& block);
s32 command_apm(CommandBlock& block);
s32 command_pci_irq_table(CommandBlock& block);
s32 command_pci_find(CommandBlock& block);
s32 command_pci_config_read(CommandBlock& block);
s32 command_pci_config_write(CommandBlock& block);
s32 command_subfunction_15(CommandBlock& block);
s32 command_pci_vpd(CommandBlock& block);
s32 command_mp_table_info(CommandBlock& block);
s32 command_mp_entry(CommandBlock& block);
s32 command_host_sys_info(CommandBlock& block);
s32 command_rci_table_info(CommandBlock& block);
s32 command_rci_table_read(CommandBlock& block);
s32 command_rci_table_write(CommandBlock& block);
s32 command_rci_subtable(CommandBlock& block);
s32 command_port_range(CommandBlock& block);

// A read of count × element size bytes through a sub-function that takes an
// address, a count and an element size, copied to output on status 0: the
// status, 2 for a length that does not fit a request, and allocationStatus
// when the request buffer cannot be had.
s32 read_window_command(u32 subFunction, u32 address, u32 count, u32 elementSize, u8* output, s32 allocationStatus);

}  // namespace ktr::fw
