// The memory scan of one 64 KiB window of the BIOS area and its steps.
#pragma once

#include <ktrbas/types.h>

#include "firmware/discovery_records.h"
#include "firmware/firmware_bytes.h"
#include "firmware/source_report.h"

namespace ktr::fw {

// The scan of the window at physical address base into the working records:
// 0 when a structure table was found, 272 out of memory, 273 the window is
// unreadable, 9 a system ID probe read failed, -1 no table.
s32 ScanFirmwareSegment(u32 base);
// The same, with what the window gave noted for the source report.
s32 scan_firmware_segment(u32 base, TrialNote& note);

// The maker signature search of a window: true when a model prefix matched.
bool search_maker_signatures(FirmwareBytes window, DiscoveryRecords& records);
// The same over the adapter-ROM segments, until one holds a model.
void search_adapter_roms(DiscoveryRecords& records);

// The anchor scan of the window at base: true when a valid entry point with
// a readable structure table was found.
bool scan_anchors(u8* window, size_t size, u32 base, DiscoveryRecords& records);

// In a window where the anchor scan found no table: the first "_SM3_" entry
// point whose table lies below 4 GiB and reads, taken into the records.
// note says why none was taken.
bool scan_smbios3_anchors(const u8* window, size_t size, u32 base, DiscoveryRecords& records, TrialNote& note);

// The MP floating pointer outside the window: in the extended BIOS data
// area, else in the last KiB of base memory. Fills the record from the first
// one found.
void search_mp_pointer_outside(DiscoveryRecords& records);

}  // namespace ktr::fw
