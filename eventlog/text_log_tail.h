// What a text log needs before the next record after an append was cut
// short (its writer killed in the middle of the write).
#pragma once

#include <ktrbas/types.h>

namespace ktr {

struct TextLogTail {
  // The file holds only the start of a header: begin it again.
  bool restart;
  // The length of the log up to the end of its last whole record; bytes after
  // it are what a killed writer left of its record and are cut off.
  u64 keep;
};

// Examines the end of the open log of size bytes: false when it cannot be
// read. A whole log ends in CR LF CR LF (the header's or a record's end);
// only a file that starts with the header is mended.
bool examine_text_log_tail(int fd, u64 size, TextLogTail* tail);

}  // namespace ktr
