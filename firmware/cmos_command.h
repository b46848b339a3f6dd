// Single CMOS bytes through CMOSCmd.
#pragma once

#include <ktrbas/types.h>

namespace ktr::fw {

// 0, or -1 when the request failed or its command status is not 0.
s32 cmos_read(u16 indexPort, u16 dataPort, u8 offset, u8& value);
s32 cmos_write(u16 indexPort, u16 dataPort, u8 offset, u8 value);

}  // namespace ktr::fw
