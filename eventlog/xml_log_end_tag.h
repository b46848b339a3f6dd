// Finding the closing tag of the XML log, where the next entry goes.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The position of the last "</EventLog>" that starts between from and
// size - 11 in the file, or false when there is none or the file cannot be
// read.
bool find_xml_log_end_tag(int fd, u64 size, u64 from, u64* position);

}  // namespace ktr
