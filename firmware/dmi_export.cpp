#include "firmware/dmi_export.h"

#include <cerrno>

#include "firmware/device_file_io.h"
#include "firmware/entry_point_check.h"
#include "firmware/firmware_layouts.h"
#include "firmware/smbios3_table.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace {

// A 2.x entry point is 31 bytes, a 3.x one 24, each as long as its length
// byte says; one byte more than the largest shows a file that is longer.
constexpr u32 kEntryPointRoom = SMBIOS_ENTRY_POINT_SIZE + 1;

s32 fail(TrialNote& note, u32 outcome, s32 status, int osError = 0) {
  note = {outcome, osError};
  return status;
}

}  // namespace

s32 attach_dmi_export(const TableRecords& records, TrialNote& note) {
  u8 entryPoint[kEntryPointRoom] = {};
  ssize_t held = read_device_file_start(kDmiEntryPointFile, entryPoint, sizeof entryPoint);
  if (held < 0) return fail(note, SMBIOS_TRIAL_NOT_OPENED, KTR_NOT_PRESENT, errno);
  FirmwareBytes raw(entryPoint, static_cast<size_t>(held));
  bool is64 = raw.text_at(0, ep64::kAnchor);
  Smbios3Table where = smbios3_table_of(raw);
  if (!verify_entry_point(entryPoint, static_cast<size_t>(held), sizeof entryPoint)) {
    return fail(note, SMBIOS_TRIAL_BAD_ENTRY_POINT, KTR_DATA_ERROR);
  }
  // The 2.x table is as long as the entry point says; the 3.x one ends at
  // its end-of-table structure or at its maximum size.
  u16 length = is64 ? smbios3_read_length(where)
                    : FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(ep32::kTableLength);
  if (length < smbios::kHeaderSize) return fail(note, SMBIOS_TRIAL_BAD_TABLE, KTR_DATA_ERROR);
  HeapBlock<u8> table;
  if (!table.allocate(length)) return fail(note, SMBIOS_TRIAL_OUT_OF_MEMORY, KTR_OUT_OF_MEMORY);
  ssize_t got = read_device_file_start(kDmiTableFile, table.get(), length);
  if (got < 0) return fail(note, SMBIOS_TRIAL_NOT_OPENED, KTR_NOT_PRESENT, errno);
  if (is64) {
    // The kernel's file may end before the maximum size; what it holds is
    // the table.
    if (got < static_cast<ssize_t>(smbios::kHeaderSize)) return fail(note, SMBIOS_TRIAL_BAD_TABLE, KTR_DATA_ERROR);
    take_smbios3_table(entryPoint, 0, FirmwareBytes(table.get(), static_cast<size_t>(got)), records);
  } else {
    if (got != length) return fail(note, SMBIOS_TRIAL_BAD_TABLE, KTR_DATA_ERROR);
    take_table(entryPoint, 0, table.get(), records);
  }
  note = {SMBIOS_TRIAL_USED, 0};
  return 0;
}

}  // namespace ktr::fw
