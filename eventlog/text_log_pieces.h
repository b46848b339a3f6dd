// The pieces of a text log record, as UCS-2 units. Each returns 0, or -1
// when the piece cannot be made (a failed conversion, no memory).
#pragma once

#include <ktrbas/types.h>

#include <ctime>

#include "eventlog/unit_buffer.h"

namespace ktr {

inline constexpr u16 kUnitCR = 0x000D;
inline constexpr u16 kUnitLF = 0x000A;
inline constexpr u16 kUnitTab = 0x0009;
inline constexpr u16 kUnitBlank = 0x0020;

s32 add_crlf(UnitBuffer& out, u32 count);
// The value in decimal, as the UCS-2 number conversion writes it.
s32 add_decimal(UnitBuffer& out, u32 value);
// The 24-character local time text.
s32 add_date_time(UnitBuffer& out, const time_t* time);
// The host name, cut to 63 bytes.
s32 add_host_name(UnitBuffer& out);
// The hexadecimal dump of the data, 16 bytes to a line ending in CR LF.
s32 add_data_dump(UnitBuffer& out, const u8* data, u32 size);

}  // namespace ktr
