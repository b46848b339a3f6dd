// The XML log's append, for the clears and the backup entry.
#pragma once

#include "eventlog/log_event.h"

namespace ktr {

// Appends event to the XML log at path. mode is the file's mode, or
// kModeFromFile to keep the one the file has.
s32 append_xml_log(const char* path, const LogEvent& event, u32 maxSize, s64 mode);

}  // namespace ktr
