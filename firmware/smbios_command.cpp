// SMBIOSProcessCommand: one command block, turned into structure lookups,
// cached records or device requests by its command code.
#include <ktrbas/firmware/smbios_cmd.h>

#include <array>

#include "firmware/smbios_command_block.h"

// Handlers reach the block by byte offsets, not by member names, so a change of its size or of
// where the parameters begin must stop the build.
static_assert(sizeof(SMBIOSCmdBlock) == 36);
static_assert(offsetof(SMBIOSCmdBlock, parameters) == SMBIOS_CMD_PARAMETERS);

namespace {

using namespace ktr::fw;

constexpr u32 kCommandCount = 88;

// Slots left unassigned stay null, which marks a code as not supported. The table is built at
// compile time, so a code of 88 or more assigned here fails to compile.
constexpr std::array<CommandHandler, kCommandCount> make_command_table() {
  std::array<CommandHandler, kCommandCount> table = {};
  // Both codes share one handler, which reads the code again to choose its sub-function.
  table[SMBIOS_CMD_PHYS_MEM_READ] = command_physical_memory_read;
  table[SMBIOS_CMD_PHYS_MEM_READ_32] = command_physical_memory_read;
  table[SMBIOS_CMD_TABLE_INFO] = command_table_info;
  table[SMBIOS_CMD_STRUCT_BY_TYPE] = command_struct_by_type;
  table[SMBIOS_CMD_STRUCT_BY_HANDLE] = command_struct_by_handle;
  table[SMBIOS_CMD_ENUM_ALL] = command_enum_all;
  table[SMBIOS_CMD_STRUCT_BY_CTX] = command_struct_by_ctx;
  table[SMBIOS_CMD_ENUM_TYPE] = command_enum_type;
  table[SMBIOS_CMD_CMOS_READ_RANGE] = command_cmos_range;
  table[SMBIOS_CMD_CMOS_WRITE_RANGE] = command_cmos_range;
  for (u32 code = SMBIOS_CMD_BIOS_PREP_UPDATE; code <= SMBIOS_CMD_BIOS_VERIFY_IMAGE; ++code) {
    table[code] = command_bios_update;
  }
  // This must follow the loop above, whose range takes in this code too. Set earlier, the slot
  // would be overwritten by command_bios_update, which answers KTR_NOT_SUPPORTED for it.
  table[SMBIOS_CMD_CPU_BITMAP] = command_cpu_bitmap;
  // The APM codes are consecutive, and command_apm switches on the code for the function to send.
  for (u32 code = SMBIOS_CMD_APM_81; code <= SMBIOS_CMD_APM_87; ++code) table[code] = command_apm;
  table[SMBIOS_CMD_PCI_IRQ_TABLE] = command_pci_irq_table;
  table[SMBIOS_CMD_PCI_FIND_DEVICE] = command_pci_find;
  table[SMBIOS_CMD_PCI_FIND_CLASS] = command_pci_find;
  table[SMBIOS_CMD_PCI_CONFIG_READ] = command_pci_config_read;
  table[SMBIOS_CMD_PCI_CONFIG_READ_ANY] = command_pci_config_read;
  table[SMBIOS_CMD_PCI_CONFIG_READ_64] = command_pci_config_read;
  table[SMBIOS_CMD_PCI_CONFIG_WRITE] = command_pci_config_write;
  table[SMBIOS_CMD_PCI_CONFIG_WRITE_ANY] = command_pci_config_write;
  table[SMBIOS_CMD_SUBFUNCTION_15] = command_subfunction_15;
  table[SMBIOS_CMD_PCI_VPD] = command_pci_vpd;
  table[SMBIOS_CMD_MP_TABLE_INFO] = command_mp_table_info;
  table[SMBIOS_CMD_MP_BASE_ENTRY] = command_mp_entry;
  table[SMBIOS_CMD_MP_EXT_ENTRY] = command_mp_entry;
  table[SMBIOS_CMD_HOST_SYS_INFO] = command_host_sys_info;
  table[SMBIOS_CMD_RCI_TABLE_INFO] = command_rci_table_info;
  table[SMBIOS_CMD_RCI_TABLE_READ] = command_rci_table_read;
  table[SMBIOS_CMD_RCI_TABLE_WRITE] = command_rci_table_write;
  table[SMBIOS_CMD_RCI_SUBTABLE_READ] = command_rci_subtable;
  table[SMBIOS_CMD_RCI_SUBTABLE_WRITE] = command_rci_subtable;
  table[SMBIOS_CMD_PORT_READ_RANGE] = command_port_range;
  return table;
}

constexpr std::array<CommandHandler, kCommandCount> kCommands = make_command_table();

}  // namespace

extern "C" {

s32 SMBIOSProcessCommand(SMBIOSCmdBlock* block) {
  if (block == nullptr) return KTR_INVALID_PARAMETER;
  // The block reads as failed until the handler has returned.
  block->status = -1;
  CommandBlock view(block);
  u32 code = view.command();
  // The bound is tested before the lookup. The code is unsigned, so 0xFFFFFFFF fails it as well
  // and gives no handler.
  CommandHandler handler = code < kCommandCount ? kCommands[code] : nullptr;
  s32 status = handler != nullptr ? handler(view) : KTR_NOT_SUPPORTED;
  // The caller gets the same status in the block and as the return value; a null block has only
  // the latter.
  block->status = status;
  return status;
}

}  // extern "C"
