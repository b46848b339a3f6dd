// The entries of the log-size table.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The longest log path the table keeps, its terminator included.
inline constexpr u32 kLogSizePathMax = 256;

// One heap block per log: its path, then its maximum size.
struct LogSizeEntry {
  char path[kLogSizePathMax];
  u32 maxSize;
} __attribute__((packed));

}  // namespace ktr
