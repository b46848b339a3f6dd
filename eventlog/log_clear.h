// What clearing a log and keeping its mode share between the two logs.
#pragma once

#include <ktrbas/types.h>

#include "eventlog/log_event.h"

namespace ktr {

// A log writer: appends event to path, rotating at maxSize; mode as below.
using LogAppend = s32 (*)(const char* path, const LogEvent& event, u32 maxSize, s64 mode);

// The mode a log is written with: mode itself, or for kModeFromFile the
// file's read, write and sticky bits (rw-rw-r-- for a new log).
u32 log_file_mode(const char* path, s64 mode);

// Deletes the log under its lock and starts it again with the record
// cleared, in the mode the old log had: the append's status, or the
// deletion's (-1 also for a log that does not exist).
s32 clear_log(const char* path, const LogEvent& cleared, LogAppend append);

}  // namespace ktr
