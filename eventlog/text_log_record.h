// One record of the text log, all of its lines in one run of units.
#pragma once

#include <ktrbas/types.h>

#include <ctime>

#include "eventlog/unit_buffer.h"

namespace ktr {

struct TextLogRecord {
  const ustring* typeLabel;
  const char* category;
  u32 eventID;
  const ustring* source;       // converted, zero-terminated
  const ustring* description;  // converted, zero-terminated
  const u8* data;
  u32 dataSize;
};

// The label of a type, or null for a type that has none.
const ustring* text_log_type_label(u16 type);

// The record's lines into out: 0, or -1 when a piece cannot be made.
s32 build_text_log_record(const TextLogRecord& record, const time_t* now, UnitBuffer& out);

}  // namespace ktr
