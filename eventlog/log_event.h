// One event as the log writers take it.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

struct LogEvent {
  u16 type;
  u16 category;
  u32 eventID;
  const char* userInfo;     // may be null (XML log only)
  const char* source;       // may be null in the XML log
  const char* description;
  const char* link;         // may be null (XML log only)
  const u8* data;           // may be null, then dataSize is 0
  u32 dataSize;
};

// A log's mode when the writer must not take it from the file (a log that
// was just cleared keeps the mode it had before).
inline constexpr s64 kModeFromFile = -1;

}  // namespace ktr
