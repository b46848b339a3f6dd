// Sizes shared by the log files.
#pragma once

#include <ktrbas/types.h>

#include "eventlog/log_size_table.h"

namespace ktr {

// Log and backup paths are built in buffers of this size.
inline constexpr u32 kLogPathMax = kLogSizePathMax;
// The most data bytes an event may carry.
inline constexpr u32 kLogDataMax = 32768;
// A log that is made or cleared gets rw-rw-r-- unless it had a mode before.
inline constexpr u32 kLogDefaultMode = 0664;
// GetFilePermissions flag: keep the sticky bit.
inline constexpr u32 kKeepStickyBit = 1;

}  // namespace ktr
