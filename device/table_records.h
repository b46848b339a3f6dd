// Fields of the cached firmware table records that the dispatcher reads.
#pragma once

#include <ktrbas/types.h>

#include "device/request_layout.h"

namespace ktr::table_record {

// SMBIOS table information.
constexpr u32 kSmbiosPresent = 0;
constexpr u32 kStructTableAddress = 4;
constexpr u32 kStructTableLength = 8;
constexpr u32 kLargestStructure = 14;
constexpr u32 kIrqTablePresent = 18;
constexpr u32 kIrqTableAddress = 20;
constexpr u32 kIrqTableSize = 24;

// RCI table information.
constexpr u32 kRciPresent = 0;
constexpr u32 kRciAddress = 5;
constexpr u32 kRciLength = 9;

inline bool present(const u8* record, u32 offset) { return request::load16(record, offset) == 1; }

}  // namespace ktr::table_record
