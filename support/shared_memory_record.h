// The record behind a shared memory handle: the common header, then where
// the segment is attached here, its guard set, the segment and whether this
// handle made the segment.
#pragma once

#include <ktrbas/support/sync.h>

namespace ktr {

struct SharedMemoryRecord {
  OSSyncInfo header;
  void* address;   // NULL while detached
  s32 guardId;     // 0: no guard
  s32 segmentId;   // -1: no segment
  booln created;   // this handle made the segment
  u16 reserved;    // the derived name starts 24 bytes in
} __attribute__((packed));

// The record behind handle when it is shared memory, else nullptr.
inline SharedMemoryRecord* shared_memory_record(void* handle) {
  auto* record = static_cast<SharedMemoryRecord*>(handle);
  if (record == nullptr || record->header.kind != OS_SYNC_KIND_SHARED_MEMORY) return nullptr;
  return record;
}

}  // namespace ktr
