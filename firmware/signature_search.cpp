// The maker signature search: the maker's name or a model prefix anywhere in
// a window of the BIOS area, or else in the adapter-ROM segments.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/model.h>

#include <string_view>

#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"
#include "firmware/model_identity.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace {

constexpr std::string_view kMakerSystem = "Quon System";
constexpr std::string_view kMaker = "Quon";
// The first four bytes of the model prefix that does not begin with the
// maker's name.
constexpr std::string_view kOtherModelAnchor = "Zemb";
constexpr size_t kAnchorLength = 4;

// Searched in this order; the first holding a model ends the search.
constexpr u32 kAdapterRomSegments[] = {0xE0000, 0xD0000, 0xC0000};
// An adapter-ROM segment that does not read is tried this often, then
// skipped: it is a hole in the address space, not worth waiting for.
constexpr int kRomReadAttempts = 3;

void note_maker(DiscoveryRecords& records) {
  records.hostInfo.makerSystem = TRUE;
  if (records.hostSysInfo.familyCode == HOST_FAMILY_NONE) records.hostSysInfo.familyCode = HOST_FAMILY_MAKER_SIGNATURE;
}

bool read_segment(u32 base, u8* buffer) {
  for (int attempt = 0; attempt < kRomReadAttempts; ++attempt) {
    if (PhysicalMemoryRead(base, buffer, kWindowSize) == TRUE) return true;
  }
  return false;
}

}  // namespace

bool search_maker_signatures(FirmwareBytes window, DiscoveryRecords& records) {
  size_t offset = 0;
  // The last four bytes of the window are not a starting place.
  while (offset + kAnchorLength < window.size()) {
    bool maker = window.text_at(offset, kMaker);
    if (!maker && !window.text_at(offset, kOtherModelAnchor)) {
      ++offset;
      continue;
    }
    if (classify_system_model(window.from(offset), records.hostInfo, records.hostSysInfo) == 0) return true;
    if (window.text_at(offset, kMakerSystem)) {
      note_maker(records);
      offset += kMakerSystem.size();
    } else {
      if (maker) note_maker(records);
      offset += kAnchorLength;
    }
  }
  return false;
}

void search_adapter_roms(DiscoveryRecords& records) {
  HeapBlock<u8> buffer;
  if (!buffer.allocate(kWindowSize)) return;
  for (u32 base : kAdapterRomSegments) {
    if (!read_segment(base, buffer.get())) continue;
    if (search_maker_signatures(FirmwareBytes(buffer.get(), kWindowSize), records)) break;
  }
}

}  // namespace ktr::fw
