// Fields of the cached firmware table records that the structure access,
// the command processor, the identity rules and the processor map read.
// The records are copied byte for byte out of request replies, so they are
// read at their offsets rather than through a C layout.
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/firmware/tables.h>
#include <ktrbas/types.h>

#include <cstring>
#include <type_traits>

namespace ktr::fw {

// The cached records as their packed layouts, copied out of the module
// context record (whose fields are byte arrays, filled from request replies).
template <typename Record>
Record record_copy(const u8* bytes) {
  static_assert(std::is_trivially_copyable_v<Record>);
  Record record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

// Copies length bytes of a cached record of the module context record under
// the module context data lock, so that a thread refreshing the cache
// meanwhile is never seen half-way.
void copy_cached(void* to, const u8* cached, u32 length);

// A cached record of the module context record as its packed layout, copied
// under the module context data lock.
template <typename Record>
Record cached_record(const u8* bytes) {
  static_assert(std::is_trivially_copyable_v<Record>);
  Record record;
  copy_cached(&record, bytes, sizeof record);
  return record;
}

// A snapshot of the cached SMBIOS table information, taken once per call so
// that one walk sees one table even if an attach replaces the cache.
struct SmbiosTable {
  bool present = false;
  u32 address = 0;
  u32 length = 0;
  u16 structureCount = 0;
  u16 largestStructure = 0;

  u64 end() const { return u64{address} + length; }
};

SmbiosTable smbios_table_from(const u8* record);
// The cached table of the module context record; not present without one.
SmbiosTable cached_smbios_table();

// The module context record, or nullptr before the module attach.
inline FERXModuleContextData* context_record() { return pMHCDG; }

// The cached system ID byte and two-byte system ID (0 without a record).
u8 cached_system_id_byte();
u16 cached_two_byte_system_id();

}  // namespace ktr::fw

namespace ktr::fw {

// Sends a sub-function without parameters (48 bytes each way) and copies
// length bytes of its reply from header byte 20 into a cached record under
// the module context data lock; false without a record or when the request
// failed.
bool copy_reply_to_cache(u32 subFunction, u8* cache, u32 length);

}  // namespace ktr::fw
