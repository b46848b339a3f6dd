// The tables from the firmware device files under "/dev/char/mem/", for
// hosts whose physical memory does not show them. On a VMware ESX host the
// smbios file holds the entry point in its first 31 bytes and the structure
// table after it, and the routing and RCI tables have files of their own;
// elsewhere the smbios file is read from its start for both.
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/attach.h>

#include <cstring>

#include "firmware/device_file_io.h"
#include "firmware/entry_point_check.h"
#include "firmware/firmware_layouts.h"
#include "firmware/table_checks.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace {

// Where a VMware ESX host's smbios file has the structure table.
constexpr u32 kVmkernelTableOffset = SMBIOS_ENTRY_POINT_SIZE;

struct Records {
  u8* entryPointCopy;
  SMBIOSTableInfo* smbiosInfo;
  HostInfo* hostInfo;
  HostSysInfo* hostSysInfo;
  RCITableInfo* rciInfo;
};

u16 table_length(const u8* entryPoint) {
  return FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(ep32::kTableLength);
}

void set_table_address(u8* entryPoint, u32 address) {
  for (size_t i = 0; i < 4; ++i) entryPoint[ep32::kTableAddress + i] = static_cast<u8>(address >> (8 * i));
}

// The entry point's table into the records. An entry point without a
// structure count (a converted 64-bit one) is walked by length.
void take_table(u8* entryPoint, u32 address, const u8* table, const Records& records) {
  set_table_address(entryPoint, address);
  ProcessSmbiosEntryPointStructure(entryPoint, records.smbiosInfo);
  if (FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(ep32::kNumStructs) != 0) {
    VerifySmbiosTable(table, entryPoint, records.smbiosInfo, records.hostInfo, records.hostSysInfo, nullptr);
  } else {
    VerifySmbiosTable2(table, entryPoint, records.smbiosInfo, records.hostInfo, records.hostSysInfo, nullptr);
  }
  std::memcpy(records.entryPointCopy, entryPoint, SMBIOS_ENTRY_POINT_SIZE);
}

void read_pir_file(SMBIOSTableInfo& smbiosInfo) {
  u8 header[pir::kHeaderSize];
  if (ReadDeviceFileAt(kPirDeviceFile, 0, header, sizeof header) != 0) return;
  FirmwareBytes head(header, sizeof header);
  if (!head.text_at(0, pir::kSignature)) return;
  u16 size = head.u16_at(pir::kTableSize);
  HeapBlock<u8> table;
  if (!table.allocate(size) || ReadDeviceFileAt(kPirDeviceFile, 0, table.get(), size) != 0) return;
  if (verify_pir(FirmwareBytes(table.get(), size))) ProcessPciIrqTable(table.get(), &smbiosInfo, 0);
}

void read_rci_file(RCITableInfo& rciInfo) {
  u8 header[rci::kGlobalHeaderSize];
  if (ReadDeviceFileAt(kRciDeviceFile, 0, header, sizeof header) != 0) return;
  FirmwareBytes head(header, sizeof header);
  if (!verify_rci_header(head)) {
    rciInfo.rciInvalid = TRUE;
    return;
  }
  u32 total = head.u32_at(rci::kTotalLength);
  u32 room = total < rci::kGlobalHeaderSize ? static_cast<u32>(rci::kGlobalHeaderSize) : total;
  HeapBlock<u8> table;
  if (!table.allocate(room) || ReadDeviceFileAt(kRciDeviceFile, 0, table.get(), room) != 0) return;
  if (verify_rci_table(FirmwareBytes(table.get(), room))) {
    // The file is the table: no entry structure points at it.
    u8 entry[rci::kEntrySize] = {};
    ProcessRCIInfo(&rciInfo, entry, table.get());
  } else {
    rciInfo.rciPresent = TRUE;
    rciInfo.rciInvalid = TRUE;
  }
}

s32 attach_vmkernel(const Records& records) {
  u8 entryPoint[SMBIOS_ENTRY_POINT_SIZE] = {};
  s32 status = ReadDeviceFileAt(kSmbiosDeviceFile, 0, entryPoint, sizeof entryPoint);
  if (status == KTR_NOT_PRESENT) return KTR_NOT_PRESENT;
  if (status != 0) return KTR_FAILED;
  if (!verify_entry_point(entryPoint, sizeof entryPoint, sizeof entryPoint)) return KTR_DATA_ERROR;
  u16 length = table_length(entryPoint);
  HeapBlock<u8> table;
  if (!table.allocate(length)) return KTR_OUT_OF_MEMORY;
  if (ReadDeviceFileAt(kSmbiosDeviceFile, kVmkernelTableOffset, table.get(), length) != 0) return KTR_DATA_ERROR;
  take_table(entryPoint, kVmkernelTableOffset, table.get(), records);
  table.reset();
  read_pir_file(*records.smbiosInfo);
  read_rci_file(*records.rciInfo);
  return 0;
}

s32 attach_from_file_start(const Records& records) {
  u8 entryPoint[SMBIOS_ENTRY_POINT_SIZE] = {};
  ssize_t got = read_device_file_start(kSmbiosDeviceFile, entryPoint, sizeof entryPoint);
  if (got < 0) return KTR_NOT_PRESENT;
  if (!verify_entry_point(entryPoint, static_cast<size_t>(got), sizeof entryPoint)) return KTR_DATA_ERROR;
  u16 length = table_length(entryPoint);
  HeapBlock<u8> table;
  if (!table.allocate(length)) return KTR_OUT_OF_MEMORY;
  // A table shorter than the entry point says cannot be walked.
  if (read_device_file_start(kSmbiosDeviceFile, table.get(), length) != length) return KTR_DATA_ERROR;
  take_table(entryPoint, 0, table.get(), records);
  return 0;
}

}  // namespace

}  // namespace ktr::fw

extern "C" {

s32 SMBIOSOSAttach(u8* entryPointCopy, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo, HostSysInfo* hostSysInfo,
                   RCITableInfo* rciInfo, void* reserved) {
  namespace fw = ktr::fw;
  if (entryPointCopy == nullptr || smbiosInfo == nullptr || hostInfo == nullptr || hostSysInfo == nullptr ||
      rciInfo == nullptr) {
    return KTR_BAD_ARGUMENT;
  }
  fw::Records records{entryPointCopy, smbiosInfo, hostInfo, hostSysInfo, rciInfo};
  if (OSTypeGet() == KTR_OS_TYPE_VMWARE_ESX) return fw::attach_vmkernel(records);
  return fw::attach_from_file_start(records);
}

}  // extern "C"
