// Fields of the cached firmware table records that the structure access,
// the command processor, the identity rules and the processor map read.
// The records are copied byte for byte out of request replies, so they are
// read at their offsets rather than through a C layout.
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/types.h>

#include "device/request_layout.h"

namespace ktr::fw {

// SMBIOS table information (28 bytes).
namespace smbios_info {
constexpr u32 kPresent = 0;
constexpr u32 kMajorVersion = 2;
constexpr u32 kMinorVersion = 3;
constexpr u32 kTableAddress = 4;
constexpr u32 kTableLength = 8;
constexpr u32 kStructureCount = 10;
constexpr u32 kLargestStructure = 14;
}  // namespace smbios_info

// MP table information (26 bytes).
namespace mp_info {
constexpr u32 kPresent = 0;
constexpr u32 kConfigTableAddress = 4;
constexpr u32 kBaseTableLength = 12;
constexpr u32 kExtendedTableLength = 14;
constexpr u32 kEntryCount = 18;
constexpr u32 kFeatureByte1 = 20;
}  // namespace mp_info

// Host system information (9 bytes).
namespace host_sys_info {
constexpr u32 kSystemIdByte = 0;
constexpr u32 kTwoByteSystemId = 2;
constexpr u32 kFamilyCode = 4;
}  // namespace host_sys_info

// RCI table information (17 bytes).
namespace rci_info {
constexpr u32 kTableAddress = 5;
constexpr u32 kTotalLength = 9;
}  // namespace rci_info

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
