// The library's own APM commands, built in a 198-byte buffer.
#pragma once

#include <ktrbas/types.h>

namespace ktr::apm {

constexpr u8 kHostControlCommand = 0x10;
constexpr u8 kWatchdogCommand = 0x11;
constexpr u8 kCapabilityQuery = 0x12;

// Runs a fixed command: byte 0 the code, bytes 2-3 zero, and the given
// argument bytes from byte 4 on.
s32 run_fixed(u8 code, const u8* arguments, u32 count);

}  // namespace ktr::apm
