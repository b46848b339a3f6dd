// The firmware's 16-bit CRC over CMOS bytes.
#pragma once

#include <ktrbas/types.h>

namespace ktr::fw {

u16 cmos_crc16(const u8* bytes, u32 length);

}  // namespace ktr::fw
