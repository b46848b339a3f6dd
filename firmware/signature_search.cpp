// The maker signature search: the maker's name or a model prefix anywhere in
// a window of the BIOS area, or else in the adapter-ROM segments.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/model.h>

#include <algorithm>
#include <cstring>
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

// The places where one anchor's first byte lies, found in turn with memchr:
// most of a window holds neither anchor's first byte, and comparing the
// texts at every byte was the attach's largest cost.
class FirstByteFinder {
 public:
  FirstByteFinder(FirmwareBytes window, char first, size_t end) : window_(window), first_(first), end_(end) {}
  // The first place at or after from, or end.
  size_t at_or_after(size_t from) {
    if (next_ >= from && searched_) return next_;
    searched_ = true;
    if (from >= end_) return next_ = end_;
    const void* found = std::memchr(window_.data() + from, first_, end_ - from);
    next_ = found == nullptr ? end_ : static_cast<size_t>(static_cast<const u8*>(found) - window_.data());
    return next_;
  }

 private:
  FirmwareBytes window_;
  char first_;
  size_t end_;
  size_t next_ = 0;
  bool searched_ = false;
};

}  // namespace

bool search_maker_signatures(FirmwareBytes window, DiscoveryRecords& records) {
  // The last four bytes of the window are not a starting place.
  const size_t end = window.size() > kAnchorLength ? window.size() - kAnchorLength : 0;
  FirstByteFinder makers(window, kMaker[0], end);
  FirstByteFinder others(window, kOtherModelAnchor[0], end);
  size_t offset = 0;
  while (offset < end) {
    offset = std::min(makers.at_or_after(offset), others.at_or_after(offset));
    if (offset >= end) break;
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
