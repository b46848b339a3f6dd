// The tables from the firmware device files under "/dev/char/mem/", for
// hosts whose physical memory does not show them. On a VMware ESX host the
// smbios file holds the entry point in its first 31 bytes and the structure
// table after it, and the routing and RCI tables have files of their own;
// elsewhere the smbios file is read from its start for both, and a host
// without one may still have the kernel's DMI export.
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/attach.h>

#include <cerrno>

#include "firmware/device_files.h"
#include "firmware/device_file_io.h"
#include "firmware/dmi_export.h"
#include "firmware/entry_point_check.h"
#include "firmware/firmware_layouts.h"
#include "firmware/table_checks.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace {

// Where a VMware ESX host's smbios file has the structure table.
constexpr u32 kVmkernelTableOffset = SMBIOS_ENTRY_POINT_SIZE;

struct Records {
  TableRecords table;
  RCITableInfo* rciInfo;
};

u16 table_length(const u8* entryPoint) {
  return FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(ep32::kTableLength);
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

s32 failed(TrialNote& note, u32 outcome, s32 status, int osError = 0) {
  note = {outcome, osError};
  return status;
}

s32 attach_vmkernel(const Records& records, TrialNote& note) {
  u8 entryPoint[SMBIOS_ENTRY_POINT_SIZE] = {};
  s32 status = ReadDeviceFileAt(kSmbiosDeviceFile, 0, entryPoint, sizeof entryPoint);
  if (status == KTR_NOT_PRESENT) return failed(note, SMBIOS_TRIAL_NOT_OPENED, KTR_NOT_PRESENT, errno);
  if (status != 0) return failed(note, SMBIOS_TRIAL_UNREADABLE, KTR_FAILED, errno);
  if (!verify_entry_point(entryPoint, sizeof entryPoint, sizeof entryPoint)) {
    return failed(note, SMBIOS_TRIAL_BAD_ENTRY_POINT, KTR_DATA_ERROR);
  }
  u16 length = table_length(entryPoint);
  HeapBlock<u8> table;
  if (!table.allocate(length)) return failed(note, SMBIOS_TRIAL_OUT_OF_MEMORY, KTR_OUT_OF_MEMORY);
  if (ReadDeviceFileAt(kSmbiosDeviceFile, kVmkernelTableOffset, table.get(), length) != 0) {
    return failed(note, SMBIOS_TRIAL_BAD_TABLE, KTR_DATA_ERROR);
  }
  take_table(entryPoint, kVmkernelTableOffset, table.get(), records.table);
  table.reset();
  read_pir_file(*records.table.smbiosInfo);
  read_rci_file(*records.rciInfo);
  note = {SMBIOS_TRIAL_USED, 0};
  return 0;
}

s32 attach_from_file_start(const Records& records, TrialNote& note) {
  u8 entryPoint[SMBIOS_ENTRY_POINT_SIZE] = {};
  ssize_t got = read_device_file_start(kSmbiosDeviceFile, entryPoint, sizeof entryPoint);
  if (got < 0) return failed(note, SMBIOS_TRIAL_NOT_OPENED, KTR_NOT_PRESENT, errno);
  if (!verify_entry_point(entryPoint, static_cast<size_t>(got), sizeof entryPoint)) {
    return failed(note, SMBIOS_TRIAL_BAD_ENTRY_POINT, KTR_DATA_ERROR);
  }
  u16 length = table_length(entryPoint);
  HeapBlock<u8> table;
  if (!table.allocate(length)) return failed(note, SMBIOS_TRIAL_OUT_OF_MEMORY, KTR_OUT_OF_MEMORY);
  // A table shorter than the entry point says cannot be walked.
  if (read_device_file_start(kSmbiosDeviceFile, table.get(), length) != length) {
    return failed(note, SMBIOS_TRIAL_BAD_TABLE, KTR_DATA_ERROR);
  }
  take_table(entryPoint, 0, table.get(), records.table);
  note = {SMBIOS_TRIAL_USED, 0};
  return 0;
}

}  // namespace

s32 attach_device_files(u8* entryPointCopy, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo,
                        HostSysInfo* hostSysInfo, RCITableInfo* rciInfo, DeviceFileTrials& trials) {
  if (entryPointCopy == nullptr || smbiosInfo == nullptr || hostInfo == nullptr || hostSysInfo == nullptr ||
      rciInfo == nullptr) {
    return KTR_BAD_ARGUMENT;
  }
  Records records{{smbiosInfo, hostInfo, hostSysInfo, entryPointCopy}, rciInfo};
  if (OSTypeGet() == KTR_OS_TYPE_VMWARE_ESX) {
    trials.fileSource = SMBIOS_SOURCE_VMKERNEL_DEVICE_FILE;
    return attach_vmkernel(records, trials.file);
  }
  trials.fileSource = SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE;
  s32 status = attach_from_file_start(records, trials.file);
  if (status != KTR_NOT_PRESENT) return status;
  // No firmware device file: the kernel's own export, when it has one.
  trials.dmiTried = true;
  if (attach_dmi_export(records.table, trials.dmi) != 0) return status;
  return 0;
}

}  // namespace ktr::fw

extern "C" {

s32 SMBIOSOSAttach(u8* entryPointCopy, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo, HostSysInfo* hostSysInfo,
                   RCITableInfo* rciInfo, void* reserved) {
  (void)reserved;
  ktr::fw::DeviceFileTrials trials;
  return ktr::fw::attach_device_files(entryPointCopy, smbiosInfo, hostInfo, hostSysInfo, rciInfo, trials);
}

}  // extern "C"
