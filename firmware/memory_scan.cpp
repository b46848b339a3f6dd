// The memory scan of one 64 KiB window: the maker signatures, the system ID
// probes, then the anchors of the firmware tables. The window is read once
// and every search works on the copy.
#include "firmware/memory_scan.h"

#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/model.h>

#include "firmware/firmware_layouts.h"
#include "support/heap_block.h"

namespace ktr::fw {

s32 ScanFirmwareSegment(u32 base) {
  DiscoveryRecords& records = discovery_records();
  HeapBlock<u8> window;
  if (!window.allocate(kWindowSize)) return KTR_OUT_OF_MEMORY;
  if (PhysicalMemoryRead(base, window.get(), kWindowSize) != TRUE) return KTR_BIOS_WINDOW_UNREADABLE;
  if (!search_maker_signatures(FirmwareBytes(window.get(), kWindowSize), records)) search_adapter_roms(records);
  if (ProbeSystemIdBytes(&records.hostInfo, &records.hostSysInfo) != 0) return KTR_DATA_ERROR;
  if (!scan_anchors(window.get(), kWindowSize, base, records)) return KTR_FAILED;
  if (records.mpInfo.mpPresent != TRUE) search_mp_pointer_outside(records);
  return 0;
}

}  // namespace ktr::fw
