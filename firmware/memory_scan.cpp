// The memory scan of one 64 KiB window: the maker signatures, the system ID
// probes, then the anchors of the firmware tables. The window is read once
// and every search works on the copy.
#include "firmware/memory_scan.h"

#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/model.h>

#include <cerrno>

#include "device/memory_io_context.h"
#include "firmware/firmware_layouts.h"
#include "support/heap_block.h"

namespace ktr::fw {

s32 scan_firmware_segment(u32 base, TrialNote& note) {
  DiscoveryRecords& records = discovery_records();
  HeapBlock<u8> window;
  if (!window.allocate(kWindowSize)) {
    note = {SMBIOS_TRIAL_OUT_OF_MEMORY, 0};
    return KTR_OUT_OF_MEMORY;
  }
  errno = 0;
  if (PhysicalMemoryRead(base, window.get(), kWindowSize) != TRUE) {
    // Without any way to physical memory the read fails at once; the probe
    // of the attach knows why.
    note = {SMBIOS_TRIAL_UNREADABLE, memory_access_mode() == MIO_MEM_ACCESS_NONE ? memory_probe_error() : errno};
    return KTR_BIOS_WINDOW_UNREADABLE;
  }
  if (!search_maker_signatures(FirmwareBytes(window.get(), kWindowSize), records)) search_adapter_roms(records);
  if (ProbeSystemIdBytes(&records.hostInfo, &records.hostSysInfo) != 0) {
    note = {SMBIOS_TRIAL_PROBE_FAILED, 0};
    return KTR_DATA_ERROR;
  }
  note = {SMBIOS_TRIAL_NO_ENTRY_POINT, 0};
  if (!scan_anchors(window.get(), kWindowSize, base, records) &&
      !scan_smbios3_anchors(window.get(), kWindowSize, base, records, note)) {
    return KTR_FAILED;
  }
  note = {SMBIOS_TRIAL_USED, 0};
  if (records.mpInfo.mpPresent != TRUE) search_mp_pointer_outside(records);
  return 0;
}

s32 ScanFirmwareSegment(u32 base) {
  TrialNote note;
  return scan_firmware_segment(base, note);
}

}  // namespace ktr::fw
